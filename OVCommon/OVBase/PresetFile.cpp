// The preset file of a parameter set: "Name: value" lines after a two-line
// header. Reading and writing are all-or-nothing: the whole file is checked
// before the first value (or byte) changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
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

std::string unquote(std::string_view v) {
    std::string out;
    if (v.empty() || v.front() != '"') return out;
    for (std::size_t i = 1; i < v.size(); ++i) {
        char c = v[i];
        if (c == '"') break;
        if (c == '\\') {
            if (++i == v.size()) break;  // a trailing backslash ends the text
            c = v[i];
        }
        out += c;
    }
    return out;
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
        value.text = unquote(s);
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
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (f.fd < 0) throw OV::SysException(std::string(kLoadWhere) + " '" + path + "'");
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) throw OV::SysException(std::string(kLoadWhere) + " '" + path + "'");
    if (!S_ISREG(st.st_mode)) throw OV::Exception(kLoadWhere, "'" + path + "' is not a regular file");
    if (st.st_size > kMaxFileSize) throw OV::Exception(kLoadWhere, "'" + path + "' is too large for a preset file");
    std::string text;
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

// Written beside the target and renamed over it, so a save that fails part-way
// (disk full, file-size limit) leaves the previous file as it was.
void writePresetFile(const std::string& path, const std::string& text) {
    static std::atomic<unsigned> serial{0};
    const std::string where = std::string(kSaveWhere) + " '" + path + "'";
    // A link is followed, so the file it names is the one replaced; a file
    // the caller may not write stays refused, and a replaced one keeps its mode.
    std::string target = path;
    struct stat st {};
    bool exists = false;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) throw OV::SysException(where);
        target = resolved;
        std::free(resolved);
    }
    if (::stat(target.c_str(), &st) == 0) {
        exists = true;
        if (S_ISDIR(st.st_mode)) throw OV::SysException(where, EISDIR);
        if (::access(target.c_str(), W_OK) != 0) throw OV::SysException(where);
    }
    std::string temp;
    Fd f;
    for (int attempt = 0; f.fd < 0; ++attempt) {
        temp = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial.fetch_add(1));
        f.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (f.fd < 0 && (errno != EEXIST || attempt == 100)) throw OV::SysException(where);
    }
    const auto fail = [&]() {
        const int err = errno;
        if (f.fd >= 0) ::close(f.fd);
        f.fd = -1;
        ::unlink(temp.c_str());
        errno = err;
        throw OV::SysException(where);
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(f.fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
        }
        done += static_cast<std::size_t>(n);
    }
    if (exists && ::fchmod(f.fd, st.st_mode & 07777) != 0) fail();
    if (::fsync(f.fd) != 0) fail();
    const int fd = f.fd;
    f.fd = -1;
    if (::close(fd) != 0) fail();
    if (::rename(temp.c_str(), target.c_str()) != 0) fail();
}

struct PresetLine {
    std::size_t number;  // 1-based
    std::string_view name;
    std::string_view value;
};

// Splits the text into lines after the header; every check happens here.
std::vector<PresetLine> parsePreset(std::string_view text) {
    if (text.empty()) throw OV::Exception(kLoadWhere, "empty preset file");
    std::vector<PresetLine> lines;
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
        lines.push_back({number, trimRight(rawName), trimLeft(trimRight(rawValue))});
    }
    return lines;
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
    const std::string text = readPresetFile(path);
    const std::vector<PresetLine> lines = parsePreset(text);

    // Every value worked out from the defaults before the first change.
    std::vector<std::optional<ParamValue>> loaded(descriptors_.size());
    for (const PresetLine& line : lines) {
        for (std::size_t i = 0; i < descriptors_.size(); ++i) {
            const ParamDesc& d = descriptors_[i];
            if (d.name != line.name) continue;
            if (!loaded[i]) loaded[i] = d.defaultValue();
            loadValue(*loaded[i], d.type, line.value, line.number);
        }
    }

    resetToDefaults();
    for (std::size_t i = 0; i < descriptors_.size(); ++i)
        if (loaded[i]) descriptors_[i].current() = std::move(*loaded[i]);
}

}  // namespace OV::Host::Param
