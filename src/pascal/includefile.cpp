/*
 * Turns an include name into a canonical path and reads that file whole, in binary mode, into
 * `text`. A relative name is refused when its resolved path leaves the canonical root. An absolute
 * name is refused unless `allowAbsolute` is set.
 */
#include "pascal/includefile.h"

// GCC 12 at -O3 warns falsely about overlapping copies inside std::filesystem::path's operator/
// (a libstdc++ string inlining false positive); nothing here copies by hand.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vgc::pascal {

namespace fs = std::filesystem;

// Compares the two paths component by component from the front. `p` counts as inside only when
// every component of `root` matches, so root /a/b holds /a/b/c but not /a/bc or /a.
static bool inside(const fs::path &root, const fs::path &p)
{
    auto r = root.begin();
    auto q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (r->empty() && std::next(r) == root.end())
            return true; // a trailing separator
        if (q == p.end() || *r != *q)
            return false;
    }
    return true;
}

bool readIncludeFile(const std::string &root, const std::string &includerDir, const std::string &name,
                     bool allowAbsolute, std::string &text, std::string &path)
{
    if (name.empty() || name.find('\0') != std::string::npos)
        return false;
    const fs::path given(name);
    std::error_code ec;
    fs::path full;
    if (given.is_absolute()) {
        if (!allowAbsolute)
            return false;
        full = fs::weakly_canonical(given, ec);
    } else {
        // weakly_canonical resolves ".", ".." and symbolic links, so a name such as ../x is
        // checked where it really leads and not by its text.
        full = fs::weakly_canonical(fs::path(includerDir) / given, ec);
        const fs::path base = fs::weakly_canonical(fs::path(root), ec);
        if (ec || !inside(base, full))
            return false;
    }
    // Directories and other non-regular entries are refused, and so is a failed canonicalization.
    if (ec || !fs::is_regular_file(full, ec))
        return false;
    std::ifstream in(full, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    text = buf.str();
    path = full.string();
    return true;
}

} // namespace vgc::pascal
