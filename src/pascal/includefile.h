#pragma once

// Reading the files that scripts include, for hosts' include hooks.

#include <string>

namespace vgc::pascal {

// Reads `name` as an include: a relative name against `includerDir`. The file must lie inside
// `root` once "." and ".." and symbolic links are resolved, so an include cannot reach out of
// the folder it is meant to stay in; an absolute name is read only when `allowAbsolute`.
// On success `path` is the file's full path.
bool readIncludeFile(const std::string &root, const std::string &includerDir, const std::string &name,
                     bool allowAbsolute, std::string &text, std::string &path);

} // namespace vgc::pascal
