// The functions and constants scripts see, registered on each compile when the interpreter asks
// for the system unit.

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "catalog/localeutil.h"
#include "pascal/interpreter.h"
#include "scripting/downloader.h"
#include "scripting/productrequest.h"
#include "scripting/scriptinfo.h"
#include "scripting/scriptrunner.h"
#include "scripting/texthelpers.h"
#include "settings/secretstore.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace vgc {

using pascal::Interpreter;
using pascal::Value;

namespace {

using Args = std::vector<Value>;
using Body = std::function<void(Args &, Value *)>;

// Adapts a body to the interpreter's callback. The body returns no error code, so 0 is always
// returned and the message is left untouched; script errors are raised by throwing
// pascal::ScriptException instead.
void def(Interpreter &in, const char *declaration, Body body)
{
    in.registerFunction(declaration, [body = std::move(body)](const std::string &, Args &a, Value *r, std::string &) {
        body(a, r);
        return 0;
    });
}

QString str(const Value &v)
{
    // The script string is read as UTF-8 through QString::fromStdString.
    return QString::fromStdString(v.toString());
}

QByteArray bytes(const Value &v)
{
    // The raw bytes without any conversion, for the routines that work on bytes.
    const std::string s = v.toString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

void setStr(Value *r, const QString &s)
{
    r->setString(s.toStdString());
}

void setBytes(Value *r, const QByteArray &b)
{
    // The explicit length keeps embedded NUL bytes in the script string.
    r->setString(std::string_view(b.constData(), size_t(b.size())));
}

QString extractFilePath(const QString &f)
{
    // Either '/' or '\\' counts as a delimiter, and the delimiter is kept. With none, cut is -1
    // and the result is empty. "a/b\\c.txt" gives "a/b\\".
    const qsizetype cut = std::max(f.lastIndexOf(u'/'), f.lastIndexOf(u'\\'));
    return f.left(cut + 1);
}

QString extractFileName(const QString &f)
{
    return f.mid(extractFilePath(f).size());
}

QString extractFileExt(const QString &f)
{
    const QString name = extractFileName(f);
    // The extension includes its dot and starts at the last dot in the name. "x.tar.gz" gives
    // ".gz", a name without a dot gives an empty extension, and ".hidden" gives ".hidden".
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// Indexed by field number and registered as integer constants near the end of registerApi(), so
// the order must follow the field numbering.
const char *const kFieldConstants[FieldCount] = {
    "fieldNumber",      "fieldChecked",    "fieldMedia",          "fieldOriginalTitle", "fieldTranslatedTitle", "fieldFormattedTitle",
    "fieldPlatform",    "fieldMediaType",  "fieldDate",           "fieldDescription",   "fieldURL",             "fieldSeries",
    "fieldCategory",    "fieldClassification", "fieldLanguages",  "fieldDeveloper",     "fieldPublisher",       "fieldYear",
    "fieldDisks",       "fieldLocalPlayers", "fieldNetworkPlayers", "fieldComments",    "fieldRating",          "fieldAwards",
    "fieldReviews",     "fieldHints",      "fieldCheats",         "fieldBorrower",      "fieldCustom1",         "fieldCustom2",
    "fieldCustom3"};

} // namespace

// The path a file routine uses, as the guard resolved it: false for a write a dry run skips;
// a refused path is a script error (EInOutError) naming it.
bool ScriptRunner::guarded(const Value &v, PathGuard::Access access, QString &path) const
{
    path = str(v);
    QString refused;
    // A refused path throws, so callers only ever see a resolved path. Only a write can be
    // answered with Skip, so for reads the return value is always true.
    const PathGuard::Verdict verdict = m_guard.check(access, path, refused);
    if (verdict == PathGuard::Verdict::Refuse)
        throw pascal::ScriptException(refused.toStdString(), "EInOutError");
    return verdict == PathGuard::Verdict::Allow;
}

QString ScriptRunner::secretKey(const QString &name) const
{
    // For example, script file "games.ifs" and name "token" give "Scripts/games.ifs/token".
    // Without a script the file part is empty.
    return QStringLiteral("Scripts/%1/%2").arg(m_script ? m_script->FileName : QString(), name);
}

void ScriptRunner::registerApi(Interpreter &in)
{
    // Standard routines passed through.
    def(in, "function AnsiUpperCase(Value: string): string;", [](Args &a, Value *r) { setStr(r, userLocale().locale.toUpper(str(a[0]))); });
    // Case mapping follows the user's locale, not plain ASCII rules.
    def(in, "function AnsiLowerCase(Value: string): string;", [](Args &a, Value *r) { setStr(r, userLocale().locale.toLower(str(a[0]))); });
    def(in, "function FileExists(FileName: string): Boolean;", [this](Args &a, Value *r) {
        QString path;
        // A read is never skipped and a refusal throws, so the result of guarded() is not needed
        // here.
        guarded(a[0], PathGuard::Access::Read, path);
        const QFileInfo fi(path);
        r->setBool(fi.exists() && !fi.isDir());
    });
    def(in, "function DirectoryExists(DirName: string): Boolean;", [this](Args &a, Value *r) {
        QString path;
        guarded(a[0], PathGuard::Access::Read, path);
        r->setBool(QFileInfo(path).isDir());
    });
    def(in, "function ExtractFileName(AFileName: string): string;", [](Args &a, Value *r) { setStr(r, extractFileName(str(a[0]))); });
    def(in, "function ExtractFileExt(AFileName: string): string;", [](Args &a, Value *r) { setStr(r, extractFileExt(str(a[0]))); });
    def(in, "function ExtractFilePath(AFileName: string): string;", [](Args &a, Value *r) { setStr(r, extractFilePath(str(a[0]))); });
    def(in, "function ChangeFileExt(AFileName: string; AExt: string): string;", [](Args &a, Value *r) {
        const QString f = str(a[0]);
        // The old extension, dot included, is cut off and the new one is appended as given.
        // "x/a.txt" with ".bak" gives "x/a.bak". A name without an extension just gets the new
        // text appended.
        setStr(r, f.left(f.size() - extractFileExt(f).size()) + str(a[1]));
    });
    def(in, "function IncludeTrailingPathDelimiter(AFileName: string): string;", [](Args &a, Value *r) {
        const QString f = str(a[0]);
        // Only '/' is tested here, unlike the Extract routines, which also take '\\'.
        setStr(r, f.endsWith(u'/') ? f : f + u'/');
    });
    def(in, "function ExcludeTrailingPathDelimiter(AFileName: string): string;", [](Args &a, Value *r) {
        QString f = str(a[0]);
        // At most one trailing '/' is removed.
        if (f.endsWith(u'/'))
            f.chop(1);
        setStr(r, f);
    });

    // Messages and input.
    def(in, "procedure ShowMessage(message: string);", [this](Args &a, Value *) {
        const UserTime wait(*this);
        m_ui.showMessage(ScriptUi::MessageKind::Plain, str(a[0]));
    });
    def(in, "procedure ShowError(message: string);", [this](Args &a, Value *) {
        const UserTime wait(*this);
        m_ui.showMessage(ScriptUi::MessageKind::Error, str(a[0]));
    });
    def(in, "procedure ShowInformation(message: string);", [this](Args &a, Value *) {
        const UserTime wait(*this);
        m_ui.showMessage(ScriptUi::MessageKind::Information, str(a[0]));
    });
    def(in, "function ShowWarning(message: string): Boolean;", [this](Args &a, Value *r) {
        const UserTime wait(*this);
        r->setBool(m_ui.askOkCancel(str(a[0])));
    });
    def(in, "function ShowConfirmation(message: string): Boolean;", [this](Args &a, Value *r) {
        const UserTime wait(*this);
        r->setBool(m_ui.askYesNo(str(a[0])));
    });
    def(in, "function Input(caption, prompt: string; var value: string): Boolean;", [this](Args &a, Value *r) {
        // The current value is shown as the default. The var argument is written back only when
        // the user confirms; on a cancel it keeps its value and askBatch() runs.
        QString value = str(a[2]);
        const UserTime wait(*this);
        const bool ok = m_ui.input(str(a[0]), str(a[1]), value);
        if (ok)
            setStr(&a[2], value);
        r->setBool(ok);
        if (!ok)
            askBatch();
    });

    // Web.
    def(in, "function GetPage(address: string): string;", [this](Args &a, Value *r) { setBytes(r, m_downloader.fetchText(str(a[0]))); });
    def(in, "function GetPage2(address: string; referer: string): string;",
        [this](Args &a, Value *r) { setBytes(r, m_downloader.fetchText(str(a[0]), str(a[1]))); });
    def(in, "function GetPage3(address: string; referer: string; cookies: string): string;",
        [this](Args &a, Value *r) { setBytes(r, m_downloader.fetchText(str(a[0]), str(a[1]), str(a[2]))); });
    def(in, "function PostPage(address: string; params: string): string", [this](Args &a, Value *r) {
        // The fixed form content type with no referer, and both keepProtocol and encodeParams
        // false.
        setBytes(r, m_downloader.postForm(str(a[0]), str(a[1]), QStringLiteral("application/x-www-form-urlencoded"), QString(), false, false));
    });
    def(in,
        "function PostPage2(address: string; params: string; content: string; referer: string; forceHTTP11: Boolean; "
        "forceEncodeParams: Boolean): string;",
        [this](Args &a, Value *r) {
            setBytes(r, m_downloader.postForm(str(a[0]), str(a[1]), str(a[2]), str(a[3]), a[4].toBool(), a[5].toBool()));
        });
    def(in, "procedure SetRequestHeader(Name: string; Value: string);", [this](Args &a, Value *) {
        // The downloader refuses a name or value that would split the request, and that refusal
        // becomes a script Exception.
        if (!m_downloader.setRequestHeader(bytes(a[0]), bytes(a[1])))
            throw pascal::ScriptException("\"" + a[0].toString() + "\" cannot be sent as a request header", "Exception");
    });
    def(in, "function LastHTTPStatus: Integer;", [this](Args &, Value *r) { r->setInt(m_downloader.lastHttpStatus()); });
    // `quiet`: a picture that is missing or unreadable is no error (the script has another).
    auto picture = [this](const QString &address, const QString &referer, bool quiet) {
        // With no script, or a script whose fields do not include the picture, nothing is fetched.
        if (!m_script || !m_script->Fields.Picture)
            return false;
        // Download errors are reported only when not quiet. An empty answer means a failure and
        // ends the attempt.
        const QByteArray data = m_downloader.fetchBytes(address, referer, !quiet);
        if (data.isEmpty())
            return false;
        const UserTime wait(*this);
        // TakePicture() decides whether the bytes are a usable picture. When they are not, the
        // message names the address unless quiet.
        if (m_results.TakePicture(data, address))
            return true;
        if (!quiet)
            m_ui.showMessage(ScriptUi::MessageKind::Error,
                             QStringLiteral("\"%1\" is not a PNG, JPEG, GIF or WebP picture; it was not used.").arg(address));
        return false;
    };
    def(in, "procedure GetPicture(address: string);", [picture](Args &a, Value *) { picture(str(a[0]), QString(), false); });
    def(in, "procedure GetPicture2(address: string; referer: string);", [picture](Args &a, Value *) { picture(str(a[0]), str(a[1]), false); });
    def(in, "function TryGetPicture(address: string): Boolean;", [picture](Args &a, Value *r) { r->setBool(picture(str(a[0]), QString(), true)); });

    // Text.
    def(in, "procedure HTMLDecode(var Value: string);", [](Args &a, Value *) { setBytes(&a[0], DecodeEntities(bytes(a[0]))); });
    def(in, "procedure HTMLRemoveTags(var Value: string);", [](Args &a, Value *) { setBytes(&a[0], RemoveTags(bytes(a[0]))); });
    // The text routines work on raw bytes, so byte sequences pass through untouched.
    def(in, "function URLEncode(source: string): string;", [](Args &a, Value *r) { setBytes(r, UrlEncode(bytes(a[0]))); });
    def(in, "function URLDecode(source: string): string;", [](Args &a, Value *r) { setBytes(r, UrlDecode(bytes(a[0]))); });
    def(in, "function StringReplace(S, Old, New: string): string;", [](Args &a, Value *r) {
        QByteArray s = bytes(a[0]);
        const QByteArray old = bytes(a[1]);
        // An empty Old leaves S unchanged.
        if (!old.isEmpty())
            s.replace(old, bytes(a[2]));
        setBytes(r, s);
    });
    def(in, "function AnsiUpFirstLetter(Value: string): string;", [](Args &a, Value *r) { setBytes(r, UpFirstLetter(bytes(a[0]))); });
    def(in, "function AnsiMixedCase(Value: string; Delimiters: string): string;",
        [](Args &a, Value *r) { setBytes(r, MixedCase(bytes(a[0]), bytes(a[1]))); });
    def(in, "function UTF8Encode(Value: string): string;", [](Args &a, Value *r) { setBytes(r, Utf8FromText(bytes(a[0]))); });
    def(in, "function UTF8Decode(Value: string): string;", [](Args &a, Value *r) { setBytes(r, TextFromUtf8(bytes(a[0]))); });

    // Game fields.
    auto excluded = [this](int64_t field) { return m_script && m_script->Fields.Excluded.contains(int(field)); };
    def(in, "procedure SetField(field: Integer; value: string);", [this, excluded](Args &a, Value *) {
        const int64_t f = a[0].toInt();
        // Out-of-range or excluded fields are ignored silently, with no script error.
        if (f >= 0 && f < FieldCount && !excluded(f))
            m_results.SetField(int(f), str(a[1]));
    });
    def(in, "function CanSetField(field: Integer): Boolean;", [excluded](Args &a, Value *r) { r->setBool(!excluded(a[0].toInt())); });
    def(in, "function CanSetPicture: Boolean;", [this](Args &, Value *r) { r->setBool(m_script && m_script->Fields.Picture); });
    def(in, "function GetField(field: Integer): string;", [this](Args &a, Value *r) {
        const int64_t f = a[0].toInt();
        // An out-of-range field reads as empty.
        setStr(r, f >= 0 && f < FieldCount ? m_results.GetField(int(f)) : QString());
    });

    // Script settings and stored values.
    def(in, "function GetOption(OptName: string): Integer;", [this](Args &a, Value *r) {
        const ScriptOption *o = m_script ? m_script->Options.Find(str(a[0])) : nullptr;
        // -1 when there is no script or no option of that name.
        r->setInt(o ? o->CurrentValue : -1);
    });
    def(in, "function CheckVersion(Major, Minor, Revision: Integer): Boolean;", [](Args &a, Value *r) {
        const QString v = Version();
        // The version text is read one digit each at positions 0, 2 and 4. "2.1.3" gives 2, 1 and
        // 3.
        const int major = v.mid(0, 1).toInt(), minor = v.mid(2, 1).toInt(), revision = v.mid(4, 1).toInt();
        const int64_t M = a[0].toInt(), m = a[1].toInt(), rev = a[2].toInt();
        // True when the asked version is not newer than the program's. With version "2.1.3",
        // CheckVersion(2,1,3) and CheckVersion(1,9,9) are true, and CheckVersion(2,2,0) is false.
        r->setBool(M < major || (M == major && m < minor) || (M == major && m == minor && revision >= rev));
    });
    def(in, "function AcceptLicense(LicenseVersion: Integer): Boolean;", [this](Args &a, Value *r) {
        const int wanted = int(a[0].toInt());
        if (!m_script) {
            r->setBool(false);
            return;
        }
        // A license accepted at this version or a later one is not shown again.
        if (m_script->LicenseAccepted >= wanted) {
            r->setBool(true);
            return;
        }
        QString text = m_script->License;
        // '|' in the stored license text marks a line break.
        text.replace(u'|', u'\n');
        const UserTime wait(*this);
        const bool agreed = m_ui.acceptLicense(m_script->Title, text);
        // Only an agreement stores the accepted version, so a refusal asks again on the next run.
        if (agreed)
            m_script->SetLicenseAccepted(wanted);
        r->setBool(agreed);
    });
    def(in, "procedure SetStatic(AName: string; AValue: string);", [this](Args &a, Value *) {
        if (m_script)
            m_script->SetStatic(str(a[0]), str(a[1]));
    });
    def(in, "function GetStatic(AName: string): string;",
        [this](Args &a, Value *r) { setStr(r, m_script ? m_script->StaticValue(str(a[0])) : QString()); });

    // Keys and tokens: the keyring, never the script cache; a dry run keeps them for the run.
    def(in, "function GetSecret(AName: string): string;", [this](Args &a, Value *r) {
        const QString key = secretKey(str(a[0]));
        // Values kept for this run take precedence over the keyring. Without a keyring the answer
        // is empty.
        if (m_runSecrets.contains(key))
            setStr(r, m_runSecrets.value(key));
        else
            setStr(r, m_secrets ? m_secrets->read(key).value_or(QString()) : QString());
    });
    def(in, "procedure SetSecret(AName: string; AValue: string);", [this](Args &a, Value *) {
        const QString key = secretKey(str(a[0])), value = str(a[1]);
        // In a dry run, without a keyring, or when writing fails, the value is kept only for this
        // run. After a successful write any run copy is dropped, so GetSecret reads the keyring.
        if (m_options.DryRun || !m_secrets || !m_secrets->write(key, value))
            m_runSecrets.insert(key, value);
        else
            m_runSecrets.remove(key);
    });

    // Control.
    in.registerFunction("procedure Error;", [](const std::string &, Args &, Value *, std::string &message) {
        message.clear();
        return int(pascal::ErrCustom);
    });
    def(in, "procedure Sleep(ATime: Integer);", [this](Args &a, Value *) {
        // Waits in an event loop: the program stays live and Stop ends the wait.
        if (m_state == RunState::Idle || a[0].toInt() <= 0)
            return;
        QEventLoop loop;
        QTimer::singleShot(int(a[0].toInt()), &loop, &QEventLoop::quit);
        // m_sleep points at the loop only while it runs, and is reset right after exec() returns.
        m_sleep = &loop;
        loop.exec();
        m_sleep = nullptr;
    });

    // Files, each path judged by the guard; a dry run changes none.
    def(in, "function DeleteFile(AFileName: string): Boolean;", [this](Args &a, Value *r) {
        QString path;
        // The && chain stops at a skipped write, so a dry run returns false without touching the
        // disk. Only regular files are removed.
        r->setBool(guarded(a[0], PathGuard::Access::Write, path) && QFileInfo(path).isFile() && QFile::remove(path));
    });
    def(in, "function CopyFile(ASourceFileName: string; ATargetFileName: string; SkipIfExists: Boolean): Boolean;", [this](Args &a, Value *r) {
        QString from, to;
        // The source is checked as a read, so a refused source still throws, but its result is not
        // needed.
        guarded(a[0], PathGuard::Access::Read, from);
        if (!guarded(a[1], PathGuard::Access::Write, to) || (a[2].toBool() && QFileInfo::exists(to)) || !QFileInfo(from).isFile()) {
            r->setBool(false);
            return;
        }
        // QFile::copy does not overwrite, so an existing target file is removed first.
        if (QFileInfo(to).isFile())
            QFile::remove(to);
        r->setBool(QFile::copy(from, to));
    });
    def(in, "function MoveFile(ASourceFileName: string; ATargetFileName: string): Boolean;", [this](Args &a, Value *r) {
        QString from, to;
        // The source is checked first so that its refusal throws first. The target is checked
        // before `go` is used, so a refused target throws even when the source was skipped.
        const bool go = guarded(a[0], PathGuard::Access::Write, from);
        // An existing target is never overwritten.
        r->setBool(guarded(a[1], PathGuard::Access::Write, to) && go && !QFileInfo::exists(to) && QFile::rename(from, to));
    });
    def(in, "function ListDirectory(ADir: string; AMask: string): string;", [this](Args &a, Value *r) {
        QString dir;
        // Without the trailing '/', QDir would take the last part as a file name.
        guarded(a[0], PathGuard::Access::Read, dir);
        if (!dir.endsWith(u'/'))
            dir += u'/';
        QDir d(dir);
        // The mask is a name filter. Hidden and system entries are included, "." and ".." are not,
        // and entries come sorted by name.
        const QFileInfoList entries = d.entryInfoList({str(a[1])}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        QString out;
        // One line per entry: name, size (0 for a folder), modification time, and "D" for a folder
        // or nothing for a file, separated by tabs and ending in CR LF.
        for (const QFileInfo &fi : entries)
            out += QStringLiteral("%1\t%2\t%3\t%4\r\n")
                       .arg(fi.fileName())
                       .arg(fi.isDir() ? 0 : fi.size())
                       .arg(fi.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), fi.isDir() ? QStringLiteral("D") : QString());
        setStr(r, out);
    });

    // Product search.
    def(in, "function AmazonItemSearch(Tld: string; Title: string; Keywords: string; ItemPage: integer): string;",
        [this](Args &a, Value *r) { setStr(r, BuildItemSearch(m_keys, str(a[0]), str(a[1]), str(a[2]), int(a[3].toInt()))); });
    def(in, "function AmazonItemLookup(Tld: string; ItemId:string): string;",
        [this](Args &a, Value *r) { setStr(r, BuildItemLookup(m_keys, str(a[0]), str(a[1]))); });

    // Selection windows.
    def(in, "procedure PickTreeClear;", [this](Args &, Value *) { m_tree.Clear(); });
    def(in, "procedure PickTreeAdd(Caption, Address: string);", [this](Args &a, Value *) { m_tree.Add(str(a[0]), str(a[1])); });
    def(in, "procedure PickTreeMoreLink(Address: string);", [this](Args &a, Value *) { m_tree.SetMoreLink(str(a[0])); });
    def(in, "procedure PickTreeSort;", [this](Args &, Value *) { m_tree.Sort(); });
    def(in, "function PickTreeExec(var Address: string): Boolean;", [this](Args &a, Value *r) {
        // The var argument is cleared first, so a cancel or an empty tree leaves it empty.
        setStr(&a[0], QString());
        QString address;
        bool ok = false;
        const UserTime wait(*this);
        // An empty tree shows a warning instead of the selection window and counts as not chosen,
        // so askBatch() runs.
        if (m_tree.isEmpty())
            m_ui.showMessage(ScriptUi::MessageKind::Warning, QStringLiteral("No game found"));
        else
            ok = m_ui.pickTree(m_tree, address);
        if (ok)
            setStr(&a[0], address);
        r->setBool(ok);
        if (!ok)
            askBatch();
    });
    def(in, "procedure PickListClear;", [this](Args &, Value *) { m_pickList.clear(); });
    def(in, "procedure PickListAdd(Text: string);", [this](Args &a, Value *) { m_pickList << str(a[0]); });
    def(in, "function PickListExec(WelcomeText: string; var Selected: string): Boolean;", [this](Args &a, Value *r) {
        setStr(&a[1], QString());
        QString chosen;
        bool ok = false;
        const UserTime wait(*this);
        // A single entry is chosen without showing a window, and an empty list returns false
        // without one. The var argument is cleared first, so it stays empty on a cancel.
        if (m_pickList.size() == 1) {
            chosen = m_pickList.first();
            ok = true;
        } else if (m_pickList.size() > 1) {
            ok = m_ui.pickList(str(a[0]), m_pickList, chosen);
        }
        if (ok)
            setStr(&a[1], chosen);
        r->setBool(ok);
        if (!ok)
            askBatch();
    });

    for (int f = 0; f < FieldCount; ++f)
        in.registerConstantInt(kFieldConstants[f], f);
    in.registerConstant("dirApp", "string", ProgramFolder().toStdString());
    // Without a configured scripts folder, the "Scripts" folder in the program folder is used. A
    // trailing '/' is always added.
    QString scripts = m_scriptsFolder.isEmpty() ? ProgramFolder() + QLatin1String("Scripts") : m_scriptsFolder;
    if (!scripts.endsWith(u'/'))
        scripts += u'/';
    in.registerConstant("dirScripts", "string", scripts.toStdString());
    // The run's scratch folder, emptied when the run ends.
    in.registerConstant("dirTemp", "string", m_tempFolder.isEmpty() ? std::string() : QString(m_tempFolder + u'/').toStdString());
}

} // namespace vgc
