// The preset file of a parameter set: "Name: value" lines after a two-line
// header. Reading and writing are all-or-nothing: the whole file is checked
// before the first value (or byte) changes.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "OVCommon/OVBase/Parameters.h"
#include "image/Exception.h"

namespace OV::Host::Param {

namespace {

constexpr const char* kLoadWhere = "OV::Host::Param::Parameters::loadFromFile";
constexpr const char* kSaveWhere = "OV::Host::Param::Parameters::saveToFile";

// What the reader takes of each side of a line's first ':' (line feed excluded).
constexpr std::size_t kFieldLimit = 255;
// A preset is a few hundred bytes per parameter; anything this big is not one.
constexpr off_t kMaxFileSize = 16 << 20;

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isCSpace(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isCSpace(s.front())) s.remove_prefix(1);
    return s;
}

bool isSaved(const ParamDesc& d) {
    if (d.flags & ParamFlag::NotSaved) return false;
    const auto t = static_cast<std::int32_t>(d.type);
    return (t >= 1 && t <= 8) || d.type == ParamType::ImageReference;
}

bool isStringType(ParamType t) { return t == ParamType::String || t == ParamType::String2; }

// ---- numbers (C locale, whatever the process locale) ---------------------

[[noreturn]] void malformed(std::size_t line, const std::string& what) {
    throw OV::Exception(kLoadWhere, "line " + std::to_string(line) + ": " + what);
}

// A leading '+' is accepted as strtod/strtol do; from_chars takes only '-'.
std::string_view skipPlus(std::string_view s) {
    if (s.size() >= 2 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    return s;
}

// The integer at the start of s; 0 when there is none.
std::int32_t readInt(std::string_view s, std::size_t line) {
    s = skipPlus(s);
    std::int32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range) malformed(line, "integer out of range");
    return r.ec == std::errc() ? v : 0;
}

// The number at the start of s, and where it ended; nullopt when there is none.
std::optional<double> readDouble(std::string_view s, std::size_t line, std::size_t* used = nullptr) {
    const std::string_view t = skipPlus(s);
    double v = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) malformed(line, "number out of range");
    if (r.ec != std::errc()) return std::nullopt;
    if (used) *used = static_cast<std::size_t>(r.ptr - s.data());
    return v;
}

std::string formatDouble(double v) {
    char buf[64];
    // As a default-formatted stream writes it: %g, six significant digits.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

// ---- values ---------------------------------------------------------------

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Into out, whose buffer is kept: a line repeated over a file allocates nothing.
void unquote(std::string_view v, std::string& out) {
    out.clear();
    if (v.empty() || v.front() != '"') return;
    for (std::size_t i = 1; i < v.size(); ++i) {
        char c = v[i];
        if (c == '"') break;
        if (c == '\\') {
            if (++i == v.size()) break;  // a trailing backslash ends the text
            c = v[i];
        }
        out += c;
    }
}

std::string formatValue(const ParamDesc& d) {
    const ParamValue& v = d.current();
    switch (d.type) {
    case ParamType::IntSlider:
    case ParamType::Popup:
    case ParamType::ImageReference:
        return std::to_string(v.asInt());
    case ParamType::FloatSlider:
        return formatDouble(v.asDouble());
    case ParamType::Toggle:
        return v.asBool() ? "true" : "false";
    case ParamType::String:
    case ParamType::String2:
        return quote(v.text);
    case ParamType::Color:
        return formatDouble(v.asDouble()) + " " + formatDouble(v.word1) + " " + formatDouble(v.word2) + " ";
    case ParamType::Point:
        return formatDouble(v.asDouble()) + " " + formatDouble(v.word1) + " ";
    default:
        return {};
    }
}

// Reads up to n numbers into the words of value, in turn.
void readNumbers(ParamValue& value, std::string_view s, int n, std::size_t line) {
    for (int k = 0; k < n; ++k) {
        s = trimLeft(s);
        std::size_t used = 0;
        const auto d = readDouble(s, line, &used);
        if (!d) return;
        if (k == 0)
            value.setDouble(*d);
        else if (k == 1)
            value.word1 = *d;
        else
            value.word2 = *d;
        s.remove_prefix(used);
        if (s.empty()) return;
    }
}

void loadValue(ParamValue& value, ParamType type, std::string_view s, std::size_t line) {
    switch (type) {
    case ParamType::IntSlider:
    case ParamType::Popup:
    case ParamType::ImageReference:
        value.setInt(readInt(s, line));
        break;
    case ParamType::FloatSlider:
        value.setDouble(readDouble(s, line).value_or(0.0));
        break;
    case ParamType::Toggle:
        value.setBool(s == "true");
        break;
    case ParamType::String:
    case ParamType::String2:
        unquote(s, value.text);
        break;
    case ParamType::Color:
        readNumbers(value, s, 3, line);
        break;
    case ParamType::Point:
        readNumbers(value, s, 2, line);
        break;
    default:
        break;
    }
}

// ---- files ----------------------------------------------------------------

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string readPresetFile(const std::string& path) {
    Fd f;
    // Not blocking: opening a FIFO for reading would wait for a writer.
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (f.fd < 0) throw OV::SysException(std::string(kLoadWhere) + " '" + path + "'");
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) throw OV::SysException(std::string(kLoadWhere) + " '" + path + "'");
    if (!S_ISREG(st.st_mode)) throw OV::Exception(kLoadWhere, "'" + path + "' is not a regular file");
    const int flags = ::fcntl(f.fd, F_GETFL);
    if (flags < 0 || ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        throw OV::SysException(std::string(kLoadWhere) + " '" + path + "'");
    if (st.st_size > kMaxFileSize) throw OV::Exception(kLoadWhere, "'" + path + "' is too large for a preset file");
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));  // one buffer of the file's size, not a doubling series
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OV::SysException(std::string(kLoadWhere) + " '" + path + "'");
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > static_cast<std::size_t>(kMaxFileSize))
            throw OV::Exception(kLoadWhere, "'" + path + "' is too large for a preset file");
    }
    return text;
}

// Writes all of data at offset; the bytes written before a failure are in
// *done (errno tells the failure).
bool writeAll(int fd, const char* data, std::size_t size, off_t offset, std::size_t* done) {
    *done = 0;
    while (*done < size) {
        const ssize_t n = ::pwrite(fd, data + *done, size - *done, offset + static_cast<off_t>(*done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // no progress and no reason: not retried forever
            return false;
        }
        *done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file a save replaces: path itself, or the file its links lead to, which
// need not exist yet (a save through a dangling link creates it, as opening
// the link for writing would).
std::string followLinks(const std::string& path, const std::string& where) {
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        if (hops == 40) throw OV::SysException(where, ELOOP);
        std::vector<char> buf(PATH_MAX);
        const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
        if (n < 0) throw OV::SysException(where);
        if (n == 0 || static_cast<std::size_t>(n) == buf.size()) throw OV::SysException(where, n == 0 ? ENOENT : ENAMETOOLONG);
        std::string next(buf.data(), static_cast<std::size_t>(n));
        const std::size_t slash = target.rfind('/');
        if (next.front() != '/' && slash != std::string::npos) next = target.substr(0, slash + 1) + next;
        target = std::move(next);
    }
}

// A fresh name in the folder of target, of fixed length whatever the file's
// own name (which may already be as long as names go).
std::string temporaryName(const std::string& target) {
    static std::atomic<std::uint64_t> serial{0};
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
        bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    bits ^= (static_cast<std::uint64_t>(::getpid()) << 32) + serial.fetch_add(1);
    // splitmix64's finaliser: pid and serial reach every digit.
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
    bits ^= bits >> 31;
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    const std::size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    name += ".preset-";
    for (int i = 0; i < 10; ++i, bits /= 36) name += kDigits[bits % 36];
    return name;
}

// Where the system keeps a file's access list (POSIX ACL), as one value.
constexpr const char* kAccessList = "system.posix_acl_access";

// The access list of the file at path, as stored; nullopt when it has none
// (or its file system keeps none).
std::optional<std::string> accessList(const std::string& path, const std::string& where) {
    for (;;) {
        const ssize_t size = ::getxattr(path.c_str(), kAccessList, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP) return std::nullopt;
            throw OV::SysException(where + " (its access list could not be read)");
        }
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::getxattr(path.c_str(), kAccessList, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            return list;
        }
        if (errno != ERANGE) throw OV::SysException(where + " (its access list could not be read)");
        // Grown since it was measured: measured again.
    }
}

// Gives the new file exactly the owner, group, mode and access list of the
// one it replaces, so that the save lets no one in and shuts no one out. An
// empty answer when it has them all; otherwise what could not be given, and
// the file is to be rewritten in place instead (which keeps them all).
std::string giveAccess(int fd, const struct stat& was, const std::optional<std::string>& list) {
    const auto refused = [](const char* what) { return std::string(what) + ": " + std::strerror(errno); };
    // First: a change of owner may clear mode bits.
    if (::fchown(fd, was.st_uid, was.st_gid) != 0) return refused("the new file cannot keep its owner and group");
    // A list the folder's default gave the new file goes: the old file had none.
    if (list ? ::fsetxattr(fd, kAccessList, list->data(), list->size(), 0) != 0
             : ::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP)
        return refused("the new file cannot keep its access list");
    // Last: it sets the list's mask from the group bits, as the old file has it.
    if (::fchmod(fd, was.st_mode & 07777) != 0) return refused("the new file cannot keep its mode");
    struct stat now {};
    if (::fstat(fd, &now) != 0) return refused("the new file cannot be checked");
    // A set-group-ID bit the system dropped silently, say.
    if (now.st_uid != was.st_uid || now.st_gid != was.st_gid || (now.st_mode & 07777) != (was.st_mode & 07777))
        return "the new file did not keep its owner, group and mode";
    return {};
}

// For a file that cannot be replaced by a new one (no temporary file can be
// made in its folder, or a new file cannot have the old one's access):
// overwritten where it is, its previous bytes held in memory and put back
// when the write fails part-way. `whyNotReplaced` says why, for messages.
void rewriteInPlace(const std::string& target, const std::string& text, const std::string& where,
                    const std::string& whyNotReplaced) {
    const std::string noTemp = where + " (" + whyNotReplaced + ")";
    Fd f;
    f.fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (f.fd < 0) throw OV::SysException(noTemp);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) throw OV::SysException(noTemp);
    if (!S_ISREG(st.st_mode)) throw OV::Exception(noTemp, "not a regular file, cannot be rewritten in place");
    if (st.st_size > kMaxFileSize) throw OV::Exception(noTemp, "too large to hold while it is rewritten in place");
    std::string previous(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < previous.size()) {
        const ssize_t n = ::pread(f.fd, previous.data() + got, previous.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw OV::SysException(noTemp);
        if (n == 0) break;  // shrunk meanwhile: what was read is what there is
        got += static_cast<std::size_t>(n);
    }
    previous.resize(got);

    std::size_t changed = 0;  // how far from the start the previous bytes are gone
    bool saved = writeAll(f.fd, text.data(), text.size(), 0, &changed);
    if (saved && text.size() < previous.size()) {
        saved = ::ftruncate(f.fd, static_cast<off_t>(text.size())) == 0;
        if (saved) changed = previous.size();
    }
    if (saved && ::fsync(f.fd) == 0) return;
    const int err = errno;
    // Refused at its first byte: the file is as it was, with nothing to put back.
    if (!saved && changed == 0)
        throw OV::SysException(where + " (rewriting it in place failed at the first write; the file was not changed)",
                               err);
    // Only the bytes changed go back, so putting them back needs no room (or
    // file-size allowance) that the failed write did not already have.
    std::size_t restored = 0;
    const std::size_t overwritten = std::min(changed, previous.size());
    const bool putBack = writeAll(f.fd, previous.data(), overwritten, 0, &restored) &&
                         ::ftruncate(f.fd, static_cast<off_t>(previous.size())) == 0 && ::fsync(f.fd) == 0;
    throw OV::SysException(where + (putBack ? " (rewritten in place; the previous contents were put back)"
                                            : " (rewritten in place; the previous contents could not be put back)"),
                           err);
}

// Written beside the target and renamed over it, so a save that fails part-way
// (disk full, quota) leaves the previous file as it was; where the folder
// takes no new file, or a new file cannot have the old one's owner, group,
// mode and access list, the file is rewritten in place instead.
void writePresetFile(const std::string& path, const std::string& text) {
    const std::string where = std::string(kSaveWhere) + " '" + path + "'";
    // A link is followed, so the file it names is the one replaced; a file
    // the caller may not write stays refused, and a replaced one keeps its
    // owner, group, mode and access list (or is rewritten in place).
    const std::string target = followLinks(path, where);
    struct stat st {};
    bool exists = false;
    if (::stat(target.c_str(), &st) == 0) {
        exists = true;
        if (S_ISDIR(st.st_mode)) throw OV::SysException(where, EISDIR);
        // A FIFO or device node would be replaced by a file (or written to).
        if (!S_ISREG(st.st_mode))
            throw OV::Exception(where, target == path ? "not a regular file"
                                                      : "'" + target + "', which it leads to, is not a regular file");
        if (::access(target.c_str(), W_OK) != 0) throw OV::SysException(where);
    }
    // Past the soft file-size limit a write ends the process (SIGXFSZ at its
    // default) part-way through the file: a text the limit would stop is
    // refused before the first byte.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && text.size() > limit.rlim_cur)
        throw OV::SysException(where + " (" + std::to_string(text.size()) + " bytes, over the file-size limit of " +
                                   std::to_string(limit.rlim_cur) + " bytes)",
                               EFBIG);
    // Over a file, the temporary is made with that file's owner bits alone, so
    // that no one but the saver can open it before it has the file's own mode
    // (a private preset is never readable by others, not even while written).
    const mode_t createMode = exists ? (st.st_mode & S_IRWXU) : 0666;
    const std::optional<std::string> list = exists ? accessList(target, where) : std::nullopt;
    std::string temp;
    Fd f;
    for (int attempt = 0;; ++attempt) {
        temp = temporaryName(target);
        f.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, createMode);
        if (f.fd >= 0) break;
        if (errno == EEXIST && attempt < 100) continue;
        if (exists && errno != EEXIST) {
            const std::string why = std::string("no temporary file in its folder: ") + std::strerror(errno);
            rewriteInPlace(target, text, where, why);
            return;
        }
        throw OV::SysException(where);
    }
    // The temporary goes; errno stays the failure's.
    const auto discard = [&]() {
        const int err = errno;
        if (f.fd >= 0) ::close(f.fd);
        f.fd = -1;
        ::unlink(temp.c_str());
        errno = err;
    };
    const auto fail = [&]() {
        discard();
        throw OV::SysException(where);
    };
    std::size_t written = 0;
    if (!writeAll(f.fd, text.data(), text.size(), 0, &written)) fail();
    // Given only now: those the old file lets in see no partial text.
    if (exists) {
        if (const std::string why = giveAccess(f.fd, st, list); !why.empty()) {
            discard();
            rewriteInPlace(target, text, where, why);
            return;
        }
    }
    if (::fsync(f.fd) != 0) fail();
    const int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) fail();
    if (::rename(temp.c_str(), target.c_str()) != 0) fail();
}

// The values the file gives, each worked out from its descriptor's default;
// an empty slot for a descriptor no line names. One pass, nothing kept per
// line: a file of many short lines costs no more than its text. Every check
// happens here, before the caller changes anything.
std::vector<std::optional<ParamValue>> readValues(std::string_view text, const std::vector<ParamDesc>& descriptors) {
    if (text.empty()) throw OV::Exception(kLoadWhere, "empty preset file");
    // The indices bearing each name: a line finds its descriptors without a
    // walk through all of them.
    std::multimap<std::string_view, std::size_t> byName;
    for (std::size_t i = 0; i < descriptors.size(); ++i) byName.emplace(descriptors[i].name, i);

    std::vector<std::optional<ParamValue>> loaded(descriptors.size());
    std::size_t pos = 0, number = 0;
    while (pos < text.size()) {
        const std::size_t eol = text.find('\n', pos);
        const std::size_t end = eol == std::string_view::npos ? text.size() : eol;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (++number == 1) continue;  // the header is not compared with anything
        if (line.find('\0') != std::string_view::npos) malformed(number, "NUL byte in line");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view rawName = line.substr(0, colon);
        const std::string_view rawValue = line.substr(colon + 1);
        if (rawName.size() > kFieldLimit)
            malformed(number, "name longer than " + std::to_string(kFieldLimit) + " characters");
        if (rawValue.size() > kFieldLimit)
            malformed(number, "value longer than " + std::to_string(kFieldLimit) + " characters");
        const std::string_view name = trimRight(rawName);
        const std::string_view value = trimLeft(trimRight(rawValue));
        const auto [first, last] = byName.equal_range(name);
        for (auto it = first; it != last; ++it) {
            const ParamDesc& d = descriptors[it->second];
            std::optional<ParamValue>& v = loaded[it->second];
            if (!v) v = d.defaultValue();
            loadValue(*v, d.type, value, number);
        }
    }
    return loaded;
}

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(std::string(kSaveWhere) + ": " + what); }

}  // namespace

void Parameters::saveToFile(const std::string& path, const char* pluginName, const char* versionText) {
    if (!pluginName || !versionText) refuse("plug-in name and version text are both required");
    const std::string_view plugin(pluginName), version(versionText);
    if (plugin.find('\n') != std::string_view::npos) refuse("plug-in name holds a line feed");
    if (version.find('\n') != std::string_view::npos) refuse("version text holds a line feed");
    if (version.size() + 1 > kFieldLimit) refuse("version text too long to read back");

    std::string text;
    text.append("Plugin Name: ").append(plugin).append("\n");
    text.append("Version Number: ").append(version).append("\n");
    for (const ParamDesc& d : descriptors_) {
        if (!isSaved(d)) continue;
        const std::string& name = d.name;
        const std::string quoted = "parameter \"" + name + "\"";
        if (name.find_first_of(std::string_view(":\n\0", 3)) != std::string::npos)
            refuse(quoted + ": a name holding ':', a line feed or a NUL cannot be read back");
        if (name.size() > kFieldLimit) refuse(quoted + ": name too long to read back");
        if (!name.empty() && isCSpace(name.back())) refuse(quoted + ": trailing white space in the name would be lost");
        if (isStringType(d.type) && d.current().text.find_first_of(std::string_view("\n\0", 2)) != std::string::npos)
            refuse(quoted + ": a text holding a line feed or a NUL cannot be read back");
        const std::string value = formatValue(d);
        if (value.size() + 1 > kFieldLimit) refuse(quoted + ": value too long to read back");
        text.append(name).append(": ").append(value).append("\n");
    }
    writePresetFile(path, text);
}

void Parameters::loadFromFile(const std::string& path) {
    // Every value worked out from the defaults before the first change.
    std::vector<std::optional<ParamValue>> loaded = readValues(readPresetFile(path), descriptors_);

    resetToDefaults();
    for (std::size_t i = 0; i < descriptors_.size(); ++i)
        if (loaded[i]) descriptors_[i].current() = std::move(*loaded[i]);
}

}  // namespace OV::Host::Param
