#include "host/PngIO.h"

#include <fcntl.h>
#include <png.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>

namespace RefHost {

namespace {

// A descriptor closed at the end of its scope.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr unsigned char kSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};

std::uint32_t bigEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Reads of the file at any offset through a window of its bytes: a walk over
// (or a view of) thousands of small chunks costs one read a window, not one a
// chunk. Reads as large as the window (image data) go straight through.
class WindowedFile {
public:
    WindowedFile(int fd, std::uint64_t size) : fd_(fd), size_(size), window_(kWindow) {}

    std::uint64_t size() const { return size_; }

    // Copies n bytes at offset; false with errno set when the system refuses
    // or the file ends first (it shrank under us: EIO).
    bool read(std::uint64_t offset, unsigned char* to, std::size_t n) {
        while (n > 0) {
            if (offset >= start_ && offset - start_ < filled_) {
                const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, filled_ - (offset - start_)));
                std::memcpy(to, window_.data() + (offset - start_), k);
                offset += k;
                to += k;
                n -= k;
                continue;
            }
            const bool direct = n >= window_.size();
            const ssize_t got =
                ::pread(fd_, direct ? to : window_.data(), direct ? n : window_.size(), static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got == 0) errno = EIO;
                return false;
            }
            if (direct) {
                offset += static_cast<std::uint64_t>(got);
                to += got;
                n -= static_cast<std::size_t>(got);
            } else {
                start_ = offset;
                filled_ = static_cast<std::size_t>(got);
            }
        }
        return true;
    }

private:
    static constexpr std::size_t kWindow = std::size_t(64) << 10;
    int fd_;
    std::uint64_t size_;
    std::vector<unsigned char> window_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

// The file as libpng reads it: pieces of it, in order, through a stdio stream
// of our own (libpng's simplified reader takes nothing else).
class PngView {
public:
    explicit PngView(WindowedFile& file) : file_(file) {}

    void add(std::uint64_t offset, std::uint64_t length) {
        if (length == 0) return;
        if (!pieces_.empty() && pieces_.back().offset + pieces_.back().length == offset)
            pieces_.back().length += length;
        else
            pieces_.push_back({offset, length});
    }

    // Null with errno set when the system refuses a stream.
    std::FILE* open() {
        const cookie_io_functions_t io{&PngView::read, nullptr, nullptr, nullptr};
        return ::fopencookie(this, "r", io);
    }

    // libpng asked for more than there is.
    bool ranOut() const { return ranOut_; }
    // errno of a failed read, or 0.
    int readError() const { return readError_; }

private:
    struct Piece {
        std::uint64_t offset, length;
    };

    static ssize_t read(void* cookie, char* to, std::size_t size) {
        auto& v = *static_cast<PngView*>(cookie);
        std::size_t done = 0;
        while (done < size && v.piece_ < v.pieces_.size()) {
            const Piece& p = v.pieces_[v.piece_];
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, p.length - v.within_));
            if (!v.file_.read(p.offset + v.within_, reinterpret_cast<unsigned char*>(to) + done, n)) {
                // The file shrank under us, or the disk failed.
                v.readError_ = errno;
                return -1;
            }
            done += n;
            v.within_ += n;
            if (v.within_ == p.length) {
                ++v.piece_;
                v.within_ = 0;
            }
        }
        // stdio asks for a buffer's worth: only asked again at the end is
        // libpng asking for more than there is.
        if (done == 0 && size > 0) v.ranOut_ = true;
        return static_cast<ssize_t>(done);
    }

    WindowedFile& file_;
    std::vector<Piece> pieces_;
    std::size_t piece_ = 0;
    std::uint64_t within_ = 0;
    bool ranOut_ = false;
    int readError_ = 0;
};

// The ancillary chunks the decoder takes colours from. The others (text,
// suggested palettes, Exif, ...) it would only hold in memory, compressed text
// inflated up to 8 MB a chunk: it never gets them.
bool decodedFrom(const char* type) {
    for (const char* t : {"tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT", "bKGD", "cICP"})
        if (std::memcmp(type, t, 4) == 0) return true;
    return false;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The fewest bytes the image data inflates to: every row with its filter
// byte, pass by pass when interlaced. Zero when the header is not one the
// decoder takes (it refuses it itself).
std::uint64_t inflatedImageBytes(const unsigned char* ihdr) {
    const std::uint64_t width = bigEndian32(ihdr), height = bigEndian32(ihdr + 4);
    const unsigned depth = ihdr[8], colourType = ihdr[9], interlace = ihdr[12];
    unsigned channels = 0;
    switch (colourType) {
        case 0: channels = 1; break;
        case 2: channels = depth >= 8 ? 3 : 0; break;
        case 3: channels = depth <= 8 ? 1 : 0; break;
        case 4: channels = depth >= 8 ? 2 : 0; break;
        case 6: channels = depth >= 8 ? 4 : 0; break;
        default: break;
    }
    if (channels == 0 || depth == 0 || (depth & (depth - 1)) != 0 || depth > 16 || interlace > 1) return 0;
    // Beyond these the size check refuses the file whatever its data (and
    // the products below stay far inside 64 bits).
    if (width == 0 || height == 0 || width > 65536 || height > 65536 || width * height > kMaxPngPixels) return 0;
    const std::uint64_t bits = std::uint64_t(channels) * depth;
    const auto bytes = [bits](std::uint64_t w, std::uint64_t h) { return w && h ? h * (1 + (w * bits + 7) / 8) : 0; };
    if (interlace == 0) return bytes(width, height);
    // Adam7: each pass's first column and row, and its steps.
    static constexpr unsigned kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t total = 0;
    for (const auto& p : kPass) {
        const std::uint64_t w = width > p[0] ? (width - p[0] + p[2] - 1) / p[2] : 0;
        const std::uint64_t h = height > p[1] ? (height - p[1] + p[3] - 1) / p[3] : 0;
        total += bytes(w, h);
    }
    return total;
}

// Deflate gives at most 1032 bytes for each byte of its stream.
constexpr std::uint64_t kMostInflation = 1032;

// Walks the chunk list before libpng does and answers what libpng is given:
// the signature and the chunks up to the end of the image data, less those it
// has no use for and any colour profile after the first. Everything up to
// there is judged here, before anything is allocated for the image: the
// header must come first, as libpng requires, so that the size check judges
// the header libpng is given; a chunk that claims more bytes than the file
// holds, or that libpng could not take (a length past 2^31 - 1, a type that
// is not four letters), is refused; and the image data must be able to
// inflate to the declared size. libpng reads nothing past the image data
// before it decodes, so whatever follows is handed over untouched.
void planView(WindowedFile& file, PngView& view, const std::string& path) {
    const std::uint64_t size = file.size();
    const auto incomplete = [&](const std::string& why) {
        return PngError("cannot read " + path + ": not a complete PNG: " + why);
    };
    const auto invalid = [&](const std::string& why) {
        return PngError("cannot read " + path + ": not a valid PNG: " + why);
    };
    const auto readAt = [&](std::uint64_t offset, unsigned char* to, std::size_t n) {
        if (!file.read(offset, to, n)) throw PngError("cannot read " + path + ": " + std::strerror(errno));
    };
    if (size == 0) throw incomplete("the file is empty");
    unsigned char head[13];
    const std::size_t signature = static_cast<std::size_t>(std::min<std::uint64_t>(size, 8));
    readAt(0, head, signature);
    if (std::memcmp(head, kSignature, signature) != 0) throw PngError("cannot read " + path + ": not a PNG file");
    if (size < 8) throw incomplete("it ends inside the PNG signature");
    view.add(0, 8);

    std::uint64_t at = 8, imageData = 0, leastInflated = 0;
    std::uint32_t width = 0, height = 0;
    bool inImageData = false, haveProfile = false;
    for (bool first = true; first || at < size; first = false) {
        if (size - at < 8) {
            if (inImageData) break;
            throw incomplete(at == size ? "it ends after its PNG signature" : "it ends inside a chunk header");
        }
        readAt(at, head, 8);
        const std::uint32_t length = bigEndian32(head);
        const char type[5] = {char(head[4]), char(head[5]), char(head[6]), char(head[7]), 0};
        const bool idat = std::memcmp(type, "IDAT", 4) == 0;
        if (inImageData && !idat) break;
        const std::string where = " at byte " + std::to_string(at);
        if (!std::all_of(type, type + 4, isLetter)) throw invalid("the chunk" + where + " has no valid type");
        if (length > 0x7FFFFFFFu)
            throw invalid("its " + std::string(type) + " chunk" + where + " claims " + std::to_string(length) +
                          " bytes (at most 2^31 - 1)");
        if (first && std::memcmp(type, "IHDR", 4) != 0)
            throw invalid("its first chunk is " + std::string(type) + ", not the header (IHDR)");
        if (first && length != 13)
            throw invalid("its header is " + std::to_string(length) + " bytes long, not 13");
        const std::uint64_t left = size - at - 8;
        if (std::uint64_t(length) + 4 > left)
            throw incomplete(left < length ? "it ends " + std::to_string(left) + " bytes into its " + type +
                                                 " chunk of " + std::to_string(length) + " bytes"
                                           : std::string("it ends inside the checksum of its ") + type + " chunk");
        if (first) {
            readAt(at + 8, head, 13);
            leastInflated = inflatedImageBytes(head);
            width = bigEndian32(head);
            height = bigEndian32(head + 4);
        }
        const bool ancillary = (type[0] & 0x20) != 0;
        // A PNG has one colour profile at most, and libpng inflates every
        // iCCP it is handed (up to 8 MB each): the first is the one it gets.
        const bool profile = std::memcmp(type, "iCCP", 4) == 0;
        if ((!ancillary || decodedFrom(type)) && !(profile && haveProfile)) view.add(at, 12 + std::uint64_t(length));
        haveProfile = haveProfile || profile;
        at += 12 + std::uint64_t(length);
        if (idat) {
            inImageData = true;
            imageData += length;
        }
        if (std::memcmp(type, "IEND", 4) == 0) break;
    }
    view.add(at, size - at);
    if (leastInflated > 0 && leastInflated > kMostInflation * imageData)
        throw incomplete(imageData == 0 ? std::string("it holds no image data")
                                        : std::to_string(imageData) + " bytes of image data cannot hold a " +
                                              std::to_string(width) + "x" + std::to_string(height) + " image");
}

// The image from a stream over the view: libpng's simplified reader, as 8-bit RGBA.
RgbaImage decodePng(std::FILE* file, PngView& view, const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    const auto failure = [&] {
        // libpng says only "Read Error" for these.
        if (view.readError()) return PngError("cannot read " + path + ": " + std::strerror(view.readError()));
        if (view.ranOut())
            return PngError("cannot read " + path + ": not a complete PNG: it ends before its image data does");
        return PngError("cannot read " + path + ": " + image.message);
    };
    if (!png_image_begin_read_from_stdio(&image, file)) throw failure();
    image.format = PNG_FORMAT_RGBA;
    // 16-bit samples without a colour-space chunk are sRGB-encoded, as 8-bit
    // ones are (libpng would take them as linear); a gAMA, sRGB or iCCP chunk
    // still says what they are.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // The header alone decides, before a byte is allocated or decoded; the
    // size is worked out in 64 bits (libpng's size macro is 32-bit and wraps).
    const std::uint64_t width = image.width, height = image.height, pixels = width * height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0 || width > 65536 || height > 65536 || pixels > kMaxPngPixels) {
        png_image_free(&image);
        if (width == 0 || height == 0) throw PngError("cannot read " + path + ": the image is empty (" + size + ")");
        if (pixels > kMaxPngPixels)
            throw PngError("cannot read " + path + ": the image is " + size + " (" + std::to_string(pixels) +
                           " pixels); at most " + std::to_string(kMaxPngPixels) + " pixels (2^28) are rendered");
        throw PngError("cannot read " + path + ": the image is " + size +
                       "; at most 65536 pixels on a side are rendered");
    }
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(static_cast<std::size_t>(pixels * PNG_IMAGE_PIXEL_SIZE(PNG_FORMAT_RGBA)));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) throw failure();
    return out;
}

}  // namespace

RgbaImage readPng(const std::string& path) {
    // Without blocking: a FIFO is refused, not waited on.
    FileDescriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0) throw PngError("cannot read " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) throw PngError("cannot read " + path + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) throw PngError("cannot read " + path + ": it is a folder, not a PNG file");
    if (!S_ISREG(st.st_mode)) throw PngError("cannot read " + path + ": not a regular file");

    WindowedFile windowed(file.fd, static_cast<std::uint64_t>(st.st_size));
    PngView view(windowed);
    planView(windowed, view, path);
    std::FILE* stream = view.open();
    if (!stream) throw PngError("cannot read " + path + ": " + std::strerror(errno));
    try {
        RgbaImage image = decodePng(stream, view, path);
        std::fclose(stream);
        return image;
    } catch (...) {
        std::fclose(stream);
        throw;
    }
}

namespace {

// What libpng reported, kept in plain storage: it is filled in just before
// the long jump back out of libpng.
struct PngFailure {
    char message[128];
    int error;  // errno at the failure: the reason behind libpng's "Write Error"
};

[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    failure->error = errno;
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// strerror's text, safe on the encoding threads.
std::string systemMessage(int error) { return std::error_code(error, std::generic_category()).message(); }

// Encodes into an open file; false with `failure` filled in. Nothing with a
// destructor is made between the setjmp and the end of libpng's use.
bool encodeInto(std::FILE* file, std::uint32_t width, std::uint32_t height, const RgbaRows& rows, int level,
                PngFailure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
    if (!png) {
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(failure.message, sizeof failure.message, "out of memory");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The colour space the frames always declared.
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_set_compression_level(png, level);
    // Stored data gains nothing from a filter. At the fast levels the Up
    // filter gives files nearly as small as libpng's per-row choice in about
    // half the time; from level 4 on libpng's choice pays (and level 6 writes
    // the bytes the tool always wrote).
    png_set_filter(png, PNG_FILTER_TYPE_BASE,
                   level == 0 ? PNG_FILTER_NONE : level <= 3 ? PNG_FILTER_UP : PNG_ALL_FILTERS);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rows(y);
        if (!row) {
            std::snprintf(failure.message, sizeof failure.message, "stopped");
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_write_row(png, const_cast<png_bytep>(row));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// A name beside path that no other process can foresee, of one length
// whatever the frame's own name (which may already be as long as names go).
std::string temporaryName(const std::string& path) {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        // The kernel's pool not ready yet (early boot): the time, the process
        // and a serial, mixed.
        static std::atomic<std::uint32_t> serial{0};
        std::seed_seq mix{static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
                          static_cast<std::uint32_t>(::getpid()), serial.fetch_add(1)};
        std::uint32_t words[2];
        mix.generate(words, words + 2);
        bits = std::uint64_t(words[0]) << 32 | words[1];
    }
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = path.substr(0, path.rfind('/') + 1) + "vexel-";  // npos + 1: no folder part
    for (int i = 0; i < 10; ++i, bits /= 36) name += kDigits[bits % 36];
    return name + ".part";
}

// Creates a temporary file beside path, only where nothing is: never through
// a link someone planted, never into a FIFO or a file already there. Answers
// its descriptor and sets `temporary` to its name.
int createTemporary(const std::string& path, std::string& temporary) {
    for (int attempt = 0;; ++attempt) {
        std::string name = temporaryName(path);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            temporary = std::move(name);
            return fd;
        }
        const int error = errno;
        if (error != EEXIST || attempt == 99) throw PngError("cannot write " + path + ": " + systemMessage(error));
    }
}

}  // namespace

PendingPng::PendingPng(PendingPng&& o) noexcept
    : path_(std::exchange(o.path_, {})), temporary_(std::exchange(o.temporary_, {})) {}

PendingPng& PendingPng::operator=(PendingPng&& o) noexcept {
    if (this != &o) {
        if (!temporary_.empty()) std::remove(temporary_.c_str());
        path_ = std::exchange(o.path_, {});
        temporary_ = std::exchange(o.temporary_, {});
    }
    return *this;
}

PendingPng::~PendingPng() {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void PendingPng::commit() {
    std::error_code ec;
    std::filesystem::rename(temporary_, path_, ec);
    if (ec) {
        std::remove(temporary_.c_str());
        temporary_.clear();
        throw PngError("cannot write " + path_ + ": " + ec.message());
    }
    temporary_.clear();
}

PendingPng encodePng(const std::string& path, std::uint32_t width, std::uint32_t height, const RgbaRows& rows,
                     int level) {
    if (level < 0 || level > kMaxPngLevel)
        throw PngError("cannot write " + path + ": compression level " + std::to_string(level) + " is not 0 to 9");
    PendingPng pending;
    pending.path_ = path;
    const int fd = createTemporary(path, pending.temporary_);  // removed from here on if anything fails
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw PngError("cannot write " + path + ": " + systemMessage(error));
    }
    PngFailure failure{};
    errno = 0;
    const bool encoded = encodeInto(file, width, height, rows, level, failure);
    errno = 0;
    // A full disk may show only when the last buffer goes out.
    const bool closed = std::fclose(file) == 0;
    if (!encoded) {
        const std::string reason = failure.error ? systemMessage(failure.error) : failure.message;
        throw PngError("cannot write " + path + ": " + reason);
    }
    if (!closed) throw PngError("cannot write " + path + ": " + systemMessage(errno));
    return pending;
}

PendingPng encodePng(const std::string& path, const RgbaImage& rgba, int level) {
    const std::size_t rowBytes = std::size_t(rgba.width) * 4;
    return encodePng(path, rgba.width, rgba.height,
                     [&](std::uint32_t y) { return rgba.pixels.data() + y * rowBytes; }, level);
}

void writePng(const std::string& path, const RgbaImage& rgba, int level) { encodePng(path, rgba, level).commit(); }

}  // namespace RefHost
