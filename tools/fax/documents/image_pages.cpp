/*
 * Turns a PNG or JPEG into a one-page fax TIFF, and reads TIFF pages back as grey. Going out,
 * readPicture decodes to a GrayImage, fitToFaxPage scales it onto a white page, toBlackAndWhite
 * reduces it to two tones and writeFaxPage packs the bits; pictureToFaxPage runs that chain.
 * Coming back, TiffReader holds the file open for the functions that count, measure or read pages.
 * The libtiff calls go through one table loaded on first use, and its messages land in a
 * thread-local string that must be read while a TiffQuiet is alive or soon after. Failures return
 * false or -1 with a text in error.
 */
#include "fax/documents/image_pages.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <tiffio.h>

#include "fax/base/safe_files.hpp"

namespace vestral::fax {

namespace {

// Whole millions are shortened, so 100000000 reads "100 million", while 32500000 is written out in
// full.
std::string pixelCount(long pixels) {
    return pixels % 1000000 == 0 ? std::to_string(pixels / 1000000) + " million" : std::to_string(pixels);
}

// Takes the size as text because decodeJpeg hands it back already formatted in its message buffer.
std::string tooLarge(const std::string& size, long maxPixels) {
    return "a picture of " + size + " pixels, more than the " + pixelCount(maxPixels) + " pixels FAX takes";
}

std::string tooLarge(long width, long height, long maxPixels) {
    return tooLarge(std::to_string(width) + " x " + std::to_string(height), maxPixels);
}

// Sixteen bytes cover the signatures readPicture compares; the descriptor is closed here and the
// decoder opens the file for itself.
bool readHead(const std::string& path, std::string& head, std::string& error) {
    const int fd = openRegularFile(path, error);
    if (fd < 0) return false;
    head = firstBytesOf(fd, 16);
    ::close(fd);
    return true;
}

// Uses libpng's simplified API: begin reads the header only, so the size can be refused before the
// pixel buffer is allocated. The resolution is not set here, so a fresh GrayImage keeps 0 and
// fitToFaxPage takes its pixels as square.
bool readPng(const std::string& path, GrayImage& image, std::string& error, long maxPixels) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = std::string("not a PNG libpng can read (") + png.message + ")";
        return false;
    }
    // Multiplied as doubles because the 32-bit product could wrap: 65536 x 65536 would come out as
    // 0 and pass the limit.
    if (static_cast<double>(png.width) * png.height > static_cast<double>(maxPixels)) {
        error = tooLarge(png.width, png.height, maxPixels);
        png_image_free(&png);
        return false;
    }
    // One byte a pixel, whatever the file holds; libpng converts colour and depth. PNG_IMAGE_SIZE
    // below depends on this format, so it has to be set first.
    png.format = PNG_FORMAT_GRAY;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 255);
    // Transparent parts become the white of the paper.
    png_color white{255, 255, 255};
    // A row stride of 0 means rows packed without padding, which is the layout GrayImage::at
    // indexes.
    if (!png_image_finish_read(&png, &white, image.pixels.data(), 0, nullptr)) {
        error = std::string("a damaged PNG (") + png.message + ")";
        png_image_free(&png);
        return false;
    }
    return true;
}

// The manager must stay the first member: libjpeg knows only the address of that part, and
// jpegFails casts it back to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// the failing decoder's state is still there, and decodeJpeg picks it up after its setjmp.
void jpegFails(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Replaces the default emit_message so that warnings and trace messages are dropped instead of
// reaching stderr.
void jpegQuiet(j_common_ptr, int) {}

// The Exif orientation (1 to 8) from an APP1 marker, 1 when none.
int exifOrientation(const jpeg_saved_marker_ptr markers) {
    for (jpeg_saved_marker_ptr m = markers; m != nullptr; m = m->next) {
        // 14 bytes are the 6 of the Exif mark and the 8 of the TIFF header behind it, so the reads
        // of tiff[0] and the offset at 4 stay inside the marker. Other APP1 markers, such as XMP,
        // are passed over.
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        const JOCTET* tiff = m->data + 6;
        const std::size_t size = m->data_length - 6;
        // The byte order mark is "II" for little-endian and "MM" for big-endian; one letter is
        // enough to tell them apart.
        const bool little = tiff[0] == 'I';
        // Offsets come from the file, so both readers check the range. A 16-bit read past the end
        // gives 0, and a 32-bit one gives size, which as a directory offset makes the entry count
        // read as 0 and the loop below run no times.
        const auto u16 = [&](std::size_t at) -> unsigned {
            if (at + 2 > size) return 0;
            return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
        };
        const auto u32 = [&](std::size_t at) -> std::size_t {
            if (at + 4 > size) return size;
            return little ? (std::size_t{tiff[at]} | std::size_t{tiff[at + 1]} << 8 | std::size_t{tiff[at + 2]} << 16 |
                             std::size_t{tiff[at + 3]} << 24)
                          : (std::size_t{tiff[at]} << 24 | std::size_t{tiff[at + 1]} << 16 |
                             std::size_t{tiff[at + 2]} << 8 | std::size_t{tiff[at + 3]});
        };
        // Offsets count from the TIFF header, not from the start of the marker.
        const std::size_t ifd = u32(4);
        const unsigned entries = u16(ifd);
        for (unsigned i = 0; i < entries; ++i) {
            // The directory is a 2-byte count followed by 12-byte entries: tag, type, count and
            // value. With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
            const std::size_t entry = ifd + 2 + 12 * std::size_t{i};
            if (entry + 12 > size) break;
            if (u16(entry) == 0x0112) {
                // A 16-bit value sits in the first two bytes of the 4-byte value field at offset
                // 8, in either byte order.
                const unsigned value = u16(entry + 8);
                return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
            }
        }
    }
    return 1;
}

// Decoded straight into `pixels`; `scaleDenominator` makes libjpeg shrink
// large photographs while decoding.
bool decodeJpeg(FILE* file, long maxPixels, std::vector<std::uint8_t>& pixels, int& width, int& height, double& xres,
                double& yres, int& orientation, char* message) {
    // On failure message holds the reason, and width is -1 when the picture was refused for its
    // size, in which case message holds only "width x height". The buffer passed in must have
    // JMSG_LENGTH_MAX bytes.
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = jpegFails;
    err.manager.emit_message = jpegQuiet;
    // Errors raised by the libjpeg calls below come back here through jpegFails, so those calls
    // carry no checks of their own. The error manager has to be in place before
    // jpeg_create_decompress, which can already fail.
    if (setjmp(err.jump)) {
        std::memcpy(message, err.message, sizeof err.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // Must come before jpeg_read_header: libjpeg discards markers it was not told to keep, and
    // marker_list would be empty for exifOrientation.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    if (static_cast<double>(info.image_width) * info.image_height > static_cast<double>(maxPixels)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%u x %u", info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        width = -1;
        return false;
    }
    orientation = exifOrientation(info.marker_list);
    // Unit 0 means the densities give only an aspect ratio, not a resolution, so they are left
    // unread.
    if (info.saw_JFIF_marker && info.X_density > 0 && info.Y_density > 0 && info.density_unit != 0) {
        // Unit 2 is dots per centimetre: 118 becomes 118 x 2.54 = 299.72 dots per inch.
        const double perInch = info.density_unit == 2 ? 2.54 : 1.0;
        xres = info.X_density * perInch;
        yres = info.Y_density * perInch;
    }
    // libjpeg turns no four-channel JPEG into grey: CMYK (and YCCK, which
    // it makes CMYK) is decoded as ink and turned into grey here.
    const bool fourChannels = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Adobe's programs write the inks inverted (0 is full ink) and mark it.
    const bool inverted = fourChannels && info.saw_Adobe_marker;
    info.out_color_space = fourChannels ? JCS_CMYK : JCS_GRAYSCALE;
    // Twice the page's dots are enough to scale from.
    const double fit = std::min(static_cast<double>(kFaxWidth) / std::max(1u, info.image_width),
                                static_cast<double>(kFaxHeight) / std::max(1u, info.image_height));
    info.scale_num = 1;
    info.scale_denom = 1;
    // The strongest shrink is tried first, and taken if the tighter side keeps twice the page's
    // dots. An 8000 x 6000 picture has fit 1728 / 8000 = 0.216; times 8 and times 4 are above 0.5,
    // times 2 is 0.432, so it is decoded at half size, 4000 x 3000. At 4000 x 3000 to begin with,
    // fit is 0.432 and nothing is shrunk.
    for (unsigned denom : {8u, 4u, 2u}) {
        if (fit * denom <= 0.5) {
            info.scale_denom = denom;
            break;
        }
    }
    jpeg_start_decompress(&info);
    // The output size reflects the scale only once decompression has started, so the buffer is
    // sized from it here and not from image_width.
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    std::vector<JSAMPLE> inks(fourChannels ? static_cast<std::size_t>(width) * 4 : 0);
    // libjpeg advances output_scanline with each row read, so the row pointer has to be taken
    // before the read.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels.data() + static_cast<std::size_t>(info.output_scanline) * static_cast<std::size_t>(width);
        if (!fourChannels) {
            jpeg_read_scanlines(&info, &row, 1);
            continue;
        }
        JSAMPROW ink = inks.data();
        jpeg_read_scanlines(&info, &ink, 1);
        for (int x = 0; x < width; ++x) {
            const JSAMPLE* p = inks.data() + static_cast<std::size_t>(x) * 4;
            // Each colour is what its ink and the black leave of the paper.
            const auto left = [&](int i) {
                // Both forms are brought to "how much light is left", 0 to 255. With paper 200 and
                // black 128, 200 x 128 / 255 gives 100.
                const unsigned paper = inverted ? p[i] : 255U - p[i];
                const unsigned black = inverted ? p[3] : 255U - p[3];
                return paper * black / 255U;
            };
            // The weights add up to 100, so white stays 255 and the result fits a byte.
            // readTiffPage uses the same weights.
            row[x] = static_cast<JSAMPLE>((left(0) * 30 + left(1) * 59 + left(2) * 11) / 100);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Walks the upright picture and looks up for each dot where it lies in the stored one, so that
// every output dot is set exactly once. For orientation 6, a 4 x 3 picture becomes 3 x 4, and its
// top left dot comes from (0, 2), the stored bottom left corner.
GrayImage oriented(const GrayImage& in, int orientation) {
    if (orientation <= 1 || orientation > 8) return in;
    // Orientations 5 to 8 exchange rows and columns, so width and height, and the two resolutions
    // with them, change places.
    const bool swap = orientation >= 5;
    GrayImage out;
    out.width = swap ? in.height : in.width;
    out.height = swap ? in.width : in.height;
    out.xres = swap ? in.yres : in.xres;
    out.yres = swap ? in.xres : in.yres;
    out.pixels.resize(in.pixels.size());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sx = x;
            int sy = y;
            switch (orientation) {
            case 2:
                sx = in.width - 1 - x;
                break;
            case 3:
                sx = in.width - 1 - x;
                sy = in.height - 1 - y;
                break;
            case 4:
                sy = in.height - 1 - y;
                break;
            case 5:
                sx = y;
                sy = x;
                break;
            case 6:
                sx = y;
                sy = in.height - 1 - x;
                break;
            case 7:
                sx = in.width - 1 - y;
                sy = in.height - 1 - x;
                break;
            case 8:
                sx = in.width - 1 - y;
                sy = x;
                break;
            default:
                break;
            }
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                       static_cast<std::size_t>(x)] = in.at(sx, sy);
        }
    }
    return out;
}

bool readJpeg(const std::string& path, GrayImage& image, std::string& error, long maxPixels) {
    std::string openError;
    const int fd = openRegularFile(path, openError);
    if (fd < 0) {
        error = openError;
        return false;
    }
    // From here the stream owns the descriptor and fclose closes it; only when fdopen fails is it
    // closed by hand.
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        error = std::strerror(errno);
        return false;
    }
    char message[JMSG_LENGTH_MAX] = {};
    int orientation = 1;
    GrayImage decoded;
    const bool ok = decodeJpeg(file, maxPixels, decoded.pixels, decoded.width, decoded.height, decoded.xres,
                               decoded.yres, orientation, message);
    std::fclose(file);
    if (!ok) {
        // A width of -1 is decodeJpeg's mark for a refused size; the message is then the size
        // itself and not a libjpeg text.
        error = decoded.width < 0 ? tooLarge(message, maxPixels) : std::string("a damaged JPEG (") + message + ")";
        return false;
    }
    image = oriented(decoded, orientation);
    return true;
}

// libtiff is opened when a page is read or written: linked in, it and what
// it brings (WebP, Zstandard, LZMA, LERC and the C++ runtime with it, JBIG)
// cost every start of FAX for what only documents and faxes need.
struct Tiff {
    // The types are taken from the declarations in tiffio.h, so calls through the table are
    // checked by the compiler. decltype does not evaluate its operand, so naming the functions
    // creates no link dependency.
    decltype(&TIFFOpen) open = nullptr;
    decltype(&TIFFFdOpen) fdOpen = nullptr;
    decltype(&TIFFClose) close = nullptr;
    decltype(&TIFFGetField) getField = nullptr;
    decltype(&TIFFSetField) setField = nullptr;
    decltype(&TIFFNumberOfDirectories) numberOfDirectories = nullptr;
    decltype(&TIFFSetDirectory) setDirectory = nullptr;
    decltype(&TIFFReadDirectory) readDirectory = nullptr;
    decltype(&TIFFReadRGBAImageOriented) readRGBAImageOriented = nullptr;
    decltype(&TIFFWriteScanline) writeScanline = nullptr;
    decltype(&TIFFSetErrorHandler) setErrorHandler = nullptr;
    decltype(&TIFFSetWarningHandler) setWarningHandler = nullptr;
};

// The load is tried once per process, on the first call, and its outcome is kept: after a failure,
// later calls return null again with the same reason copied to error. The library is never
// unloaded, so the pointer stays valid to the end.
const Tiff* tiffLibrary(std::string& error) {
    static std::string why;
    static const Tiff* loaded = []() -> const Tiff* {
        void* lib = ::dlopen("libtiff.so.6", RTLD_NOW | RTLD_LOCAL);
        // Either soname will do, the newer one being preferred.
        if (lib == nullptr) lib = ::dlopen("libtiff.so.5", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) {
            const char* message = ::dlerror();
            why = std::string("libtiff cannot be loaded (apt-get install libtiff6)") +
                  (message != nullptr ? ": " + std::string(message) : std::string());
            return nullptr;
        }
        // Static because the returned pointer outlives the lambda.
        static Tiff found;
        bool all = true;
        const auto symbol = [&](auto& into, const char* name) {
            // The parameter is a reference, and dlsym's result must be cast to the plain pointer
            // type behind it.
            into = reinterpret_cast<std::remove_reference_t<decltype(into)>>(::dlsym(lib, name));
            all = all && into != nullptr;
        };
        symbol(found.open, "TIFFOpen");
        symbol(found.fdOpen, "TIFFFdOpen");
        symbol(found.close, "TIFFClose");
        symbol(found.getField, "TIFFGetField");
        symbol(found.setField, "TIFFSetField");
        symbol(found.numberOfDirectories, "TIFFNumberOfDirectories");
        symbol(found.setDirectory, "TIFFSetDirectory");
        symbol(found.readDirectory, "TIFFReadDirectory");
        symbol(found.readRGBAImageOriented, "TIFFReadRGBAImageOriented");
        symbol(found.writeScanline, "TIFFWriteScanline");
        symbol(found.setErrorHandler, "TIFFSetErrorHandler");
        symbol(found.setWarningHandler, "TIFFSetWarningHandler");
        // One missing symbol rejects the whole table, so callers may use its entries without
        // checking each for null.
        if (!all) {
            why = "the libtiff found lacks the calls FAX needs";
            return nullptr;
        }
        return &found;
    }();
    if (loaded == nullptr) error = why;
    return loaded;
}

// libtiff's complaints, kept for the message instead of printed.
thread_local std::string g_tiffMessage;
// Keeps only the latest error, cut to 511 characters; a later message overwrites an earlier one.
void tiffMessage(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    g_tiffMessage = std::string(module != nullptr ? module : "libtiff") + ": " + text;
}
void tiffSilent(const char*, const char*, va_list) {}

// Swaps in the two handlers for its lifetime and puts the former ones back. libtiff holds them
// globally, so the change reaches beyond the file being read. lib must stay declared first, since
// the other members are initialised through it.
struct TiffQuiet {
    const Tiff& lib;
    TIFFErrorHandler oldError;
    TIFFErrorHandler oldWarning;
    explicit TiffQuiet(const Tiff& tiff)
        : lib(tiff), oldError(lib.setErrorHandler(tiffMessage)), oldWarning(lib.setWarningHandler(tiffSilent)) {
        // Otherwise a message left from an earlier file could be reported as the reason for this
        // one.
        g_tiffMessage.clear();
    }
    ~TiffQuiet() {
        lib.setErrorHandler(oldError);
        lib.setWarningHandler(oldWarning);
    }
    // A copy would restore the old handlers a second time, at the wrong moment.
    TiffQuiet(const TiffQuiet&) = delete;
    TiffQuiet& operator=(const TiffQuiet&) = delete;
};

// Weights of the source cells each target cell covers: a box filter, so
// that a shrunk page keeps the weight of thin strokes.
struct Tap {
    int index;
    float weight;
};
// Lists for each target cell the source cells it covers, with weights adding up to about 1. From 5
// cells to 2 the step is 2.5: target 0 takes cells 0 and 1 at 0.4 each and half of cell 2 at 0.2.
// When enlarging from 2 to 4 the step is 0.5 and each target copies a single source cell. Both
// sizes must be above zero.
std::vector<std::vector<Tap>> boxTaps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int t = 0; t < to; ++t) {
        const double start = t * step;
        const double end = start + step;
        for (int s = static_cast<int>(std::floor(start)); s < end && s < from; ++s) {
            const double overlap = std::min(end, s + 1.0) - std::max(start, static_cast<double>(s));
            // Drops slivers that arise only from rounding in start and end.
            if (overlap > 1e-9) taps[static_cast<std::size_t>(t)].push_back({s, static_cast<float>(overlap / step)});
        }
    }
    return taps;
}

}  // namespace

// Goes by the leading bytes and not by the file's name. The chosen reader sets error itself when
// it fails.
bool readPicture(const std::string& path, GrayImage& image, std::string& error, long maxPixels) {
    std::string head;
    if (!readHead(path, head, error)) return false;
    if (head.rfind("\x89PNG", 0) == 0) return readPng(path, image, error, maxPixels);
    if (head.rfind("\xff\xd8\xff", 0) == 0) return readJpeg(path, image, error, maxPixels);
    error = "neither PNG nor JPEG";
    return false;
}

// Works in inches, because the dots of a fax page are not square. A 3000 x 2000 picture without
// resolution is limited by the page width and becomes 1728 x 1107 dots at fine and 1728 x 553 at
// normal, the same shape on paper.
GrayImage fitToFaxPage(const GrayImage& picture, bool fine) {
    const int pageHeight = fine ? kFaxHeight : kFaxNormalHeight;
    const double pageYres = fine ? kFaxYres : kFaxNormalYres;
    GrayImage page;
    page.width = kFaxWidth;
    page.height = pageHeight;
    page.xres = kFaxXres;
    page.yres = pageYres;
    page.pixels.assign(static_cast<std::size_t>(kFaxWidth) * static_cast<std::size_t>(pageHeight), 255);
    // A picture without pixels gives a blank page and avoids the divisions by its size below.
    if (picture.width <= 0 || picture.height <= 0) return page;
    // Square pixels when the file does not say.
    const double xres = picture.xres > 0 && picture.yres > 0 ? picture.xres : 1.0;
    const double yres = picture.xres > 0 && picture.yres > 0 ? picture.yres : 1.0;
    const double inchesWide = picture.width / xres;
    const double inchesHigh = picture.height / yres;
    // Only the ratio of the two resolutions matters: a common factor in them cancels out here.
    // That is why the density of a JPEG shrunk while decoding needs no correction.
    const double scale = std::min(kFaxWidth / kFaxXres / inchesWide, pageHeight / pageYres / inchesHigh);
    // At least one dot keeps a very narrow picture visible and boxTaps from dividing by zero; the
    // upper bound keeps a rounded size inside the page buffer.
    const int width = std::clamp(static_cast<int>(std::lround(inchesWide * scale * kFaxXres)), 1, kFaxWidth);
    const int height = std::clamp(static_cast<int>(std::lround(inchesHigh * scale * pageYres)), 1, pageHeight);
    // Centred across; the rows are written from the top of the page.
    const int left = (kFaxWidth - width) / 2;
    const auto across = boxTaps(picture.width, width);
    const auto down = boxTaps(picture.height, height);
    std::vector<float> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0.0F);
        // The box filter is applied across and then down, with sums kept as floats and rounded
        // only once per dot, at the end.
        for (const Tap& v : down[static_cast<std::size_t>(y)]) {
            for (int x = 0; x < width; ++x) {
                float sum = 0;
                for (const Tap& h : across[static_cast<std::size_t>(x)]) sum += h.weight * picture.at(h.index, v.index);
                row[static_cast<std::size_t>(x)] += v.weight * sum;
            }
        }
        std::uint8_t* out = page.pixels.data() + static_cast<std::size_t>(y) * kFaxWidth + left;
        for (int x = 0; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>(std::clamp(std::lround(row[static_cast<std::size_t>(x)]), 0L, 255L));
        }
    }
    return page;
}

// Returns the method and sets threshold, where values below it are to be black. An empty or
// single-toned picture leaves it at 128.
Bilevel chooseBilevel(const GrayImage& image, int& threshold) {
    std::array<double, 256> histogram{};
    for (std::uint8_t p : image.pixels) histogram[p] += 1;
    const double total = static_cast<double>(image.pixels.size());
    threshold = 128;
    if (total == 0) return Bilevel::Threshold;
    double sum = 0;
    for (int i = 0; i < 256; ++i) sum += i * histogram[static_cast<std::size_t>(i)];
    const double mean = sum / total;
    double variance = 0;
    for (int i = 0; i < 256; ++i) variance += histogram[static_cast<std::size_t>(i)] * (i - mean) * (i - mean);
    variance /= total;
    // One tone only (a blank page): anything is right.
    if (variance < 1.0) return Bilevel::Threshold;
    double weightDark = 0;
    double sumDark = 0;
    double best = -1;
    double bestDark = 0;
    double bestLight = 0;
    // Tries each split into dark (0 to t) and light (above t) and keeps the one with the largest
    // variance between the two. The running sums make each step constant work.
    for (int t = 0; t < 255; ++t) {
        weightDark += histogram[static_cast<std::size_t>(t)];
        sumDark += t * histogram[static_cast<std::size_t>(t)];
        const double weightLight = total - weightDark;
        // A side without pixels has no mean; skipping it avoids a division by zero.
        if (weightDark == 0 || weightLight == 0) continue;
        const double meanDark = sumDark / weightDark;
        const double meanLight = (sum - sumDark) / weightLight;
        const double between =
            weightDark / total * weightLight / total * (meanDark - meanLight) * (meanDark - meanLight);
        if (between > best) {
            best = between;
            // t itself belongs to the dark side, and the caller compares with "less than", hence
            // the 1 added.
            threshold = t + 1;
            bestDark = meanDark;
            bestLight = meanLight;
        }
    }
    // Ink on paper: the two tones hold nearly all of the variance and lie
    // far apart. A photograph's tones spread between them and are dithered.
    const double separability = best / variance;
    return separability >= 0.85 && bestLight - bestDark >= 96 ? Bilevel::Threshold : Bilevel::Dither;
}

// The method and threshold are judged on chooseFrom but applied to image, so the two may differ in
// size. Size and resolution are carried over from image.
GrayImage toBlackAndWhite(const GrayImage& image, const GrayImage& chooseFrom) {
    GrayImage out = image;
    int threshold = 128;
    if (chooseBilevel(chooseFrom, threshold) == Bilevel::Threshold) {
        for (std::uint8_t& p : out.pixels) p = p < threshold ? 0 : 255;
        return out;
    }
    // Floyd-Steinberg, serpentine, on a row of errors ahead.
    const auto w = static_cast<std::size_t>(image.width);
    // Dot x keeps its error at x + 1. The spare cell at each end takes what would fall outside the
    // row, so the edges need no test.
    std::vector<float> current(w + 2, 0.0F);
    std::vector<float> next(w + 2, 0.0F);
    for (int y = 0; y < image.height; ++y) {
        // Alternating the direction keeps the error from drifting to one side and drawing diagonal
        // patterns.
        const bool leftToRight = y % 2 == 0;
        for (std::size_t i = 0; i < w; ++i) {
            const std::size_t x = leftToRight ? i : w - 1 - i;
            const std::size_t at = static_cast<std::size_t>(y) * w + x;
            const float value = image.pixels[at] + current[x + 1];
            const float chosen = value < 128 ? 0.0F : 255.0F;
            out.pixels[at] = static_cast<std::uint8_t>(chosen);
            // A dot of 100 turns black and leaves an error of 100: 43.75 goes to the dot ahead,
            // 18.75, 31.25 and 6.25 to the row below, together 100 again, so the average tone is
            // kept.
            const float e = value - chosen;
            const std::size_t ahead = leftToRight ? x + 2 : x;
            const std::size_t behind = leftToRight ? x : x + 2;
            current[ahead] += e * 7 / 16;
            next[behind] += e * 3 / 16;
            next[x + 1] += e * 5 / 16;
            next[ahead] += e * 1 / 16;
        }
        // The errors gathered for the row below become the current ones; the used row must be
        // cleared before it collects again.
        std::swap(current, next);
        std::fill(next.begin(), next.end(), 0.0F);
    }
    return out;
}

// Expects an image already in two tones: dots below 128 are written black and the others white.
bool writeFaxPage(const GrayImage& bilevel, const std::string& path, std::string& error) {
    const Tiff* lib = tiffLibrary(error);
    if (lib == nullptr) return false;
    // Declared before the file is opened, so that failures to create it are caught, and alive
    // until after it is closed.
    const TiffQuiet quiet(*lib);
    TIFF* tiff = lib->open(path.c_str(), "wx");
    if (tiff == nullptr) {
        error = g_tiffMessage.empty() ? path + ": cannot create" : g_tiffMessage;
        return false;
    }
    lib->setField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    lib->setField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(bilevel.width));
    lib->setField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(bilevel.height));
    lib->setField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    lib->setField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    lib->setField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    // Must follow the compression tag, since libtiff knows this field only once the fax codec is
    // chosen. The two-dimensional flag is left out, so rows are coded one by one; fill bits make
    // each end-of-line code finish on a byte boundary.
    lib->setField(tiff, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_FILLBITS);
    // A 0 bit is white and a 1 bit black, which is what the packing loop below relies on.
    lib->setField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    lib->setField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    lib->setField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    lib->setField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    lib->setField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(bilevel.xres > 0 ? bilevel.xres : kFaxXres));
    lib->setField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(bilevel.yres > 0 ? bilevel.yres : kFaxYres));
    lib->setField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // The whole page is one strip.
    lib->setField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(bilevel.height));
    // Page 0 of a total of 1.
    lib->setField(tiff, TIFFTAG_PAGENUMBER, 0, 1);
    // Rounded up to whole bytes: 1728 dots take 216, and 1729 would take 217.
    std::vector<std::uint8_t> line(static_cast<std::size_t>((bilevel.width + 7) / 8));
    bool ok = true;
    for (int y = 0; ok && y < bilevel.height; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < bilevel.width; ++x) {
            if (bilevel.at(x, y) < 128)
                line[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        ok = lib->writeScanline(tiff, line.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    // Closing also writes the directory and frees the handle, so it is done whether or not the
    // rows went well.
    lib->close(tiff);
    // A page that failed part way is removed, so that no incomplete fax stays at the path.
    if (!ok) {
        error = g_tiffMessage.empty() ? path + ": cannot write" : g_tiffMessage;
        ::unlink(path.c_str());
    }
    return ok;
}

// The tones are judged on the picture as read, not on the fitted page. If reading fails, nothing
// is created at path.
bool pictureToFaxPage(const std::string& source, const std::string& path, std::string& error, bool fine) {
    GrayImage picture;
    if (!readPicture(source, picture, error)) return false;
    return writeFaxPage(toBlackAndWhite(fitToFaxPage(picture, fine), picture), path, error);
}

// A TIFF file open for reading; libtiff's complaints are kept for the
// message until it is closed.
class TiffReader {
public:
    // Leaves opened() false and the reason in error when a step fails. The descriptor is closed
    // here on each failure; after a successful fdOpen it belongs to libtiff, whose close call
    // closes it.
    TiffReader(const std::string& path, std::string& error) {
        std::string openError;
        const int fd = openRegularFile(path, openError);
        if (fd < 0) {
            error = openError;
            return;
        }
        lib_ = tiffLibrary(error);
        if (lib_ == nullptr) {
            ::close(fd);
            return;
        }
        // Installed before fdOpen, so that its complaint becomes the error text.
        quiet_.emplace(*lib_);
        tiff_ = lib_->fdOpen(fd, path.c_str(), "r");
        if (tiff_ == nullptr) {
            ::close(fd);
            error = g_tiffMessage.empty() ? "not a TIFF libtiff can read" : g_tiffMessage;
        }
    }
    // The body runs before the members are destroyed, so the file is closed while quiet_ still
    // holds the handlers.
    ~TiffReader() {
        if (tiff_ != nullptr) lib_->close(tiff_);
    }
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;

    // Has to be checked first: lib() dereferences a pointer that is null if loading failed.
    [[nodiscard]] bool opened() const { return tiff_ != nullptr; }
    [[nodiscard]] const Tiff& lib() const { return *lib_; }
    [[nodiscard]] TIFF* tiff() const { return tiff_; }

private:
    const Tiff* lib_ = nullptr;
    // Optional because the handlers can be swapped only after the library is loaded.
    std::optional<TiffQuiet> quiet_;
    TIFF* tiff_ = nullptr;
};

int tiffPageCount(const std::string& path, std::string& error) {
    const TiffReader reader(path, error);
    if (!reader.opened()) return -1;
    return static_cast<int>(reader.lib().numberOfDirectories(reader.tiff()));
}

bool tiffPagesFit(const std::string& path, std::string& error, long maxPixels) {
    const TiffReader reader(path, error);
    if (!reader.opened()) return false;
    const Tiff* lib = &reader.lib();
    TIFF* tiff = reader.tiff();
    bool fits = true;
    // Opening leaves libtiff on the first page, so that one is checked before moving on. Only tags
    // are read, no pixels, and the walk stops at the first page too large.
    do {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        lib->getField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        lib->getField(tiff, TIFFTAG_IMAGELENGTH, &height);
        if (static_cast<double>(width) * height > static_cast<double>(maxPixels)) {
            error = tooLarge(width, height, maxPixels);
            fits = false;
        }
    } while (fits && lib->readDirectory(tiff) == 1);
    return fits;
}

// Fills page only after decoding has succeeded; on failure the caller's image is unchanged.
bool readTiffPage(const std::string& path, int index, GrayImage& page, std::string& error, long maxPixels) {
    const TiffReader reader(path, error);
    if (!reader.opened()) return false;
    const Tiff* lib = &reader.lib();
    TIFF* tiff = reader.tiff();
    bool ok = lib->setDirectory(tiff, static_cast<tdir_t>(index)) == 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (ok) {
        lib->getField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        lib->getField(tiff, TIFFTAG_IMAGELENGTH, &height);
        // Checked before the RGBA buffer is allocated: at 4 bytes a dot, 32 million dots already
        // take 128 million bytes.
        ok = width > 0 && height > 0 && static_cast<double>(width) * height <= static_cast<double>(maxPixels);
        if (!ok) error = tooLarge(width, height, maxPixels);
    } else {
        error = "there is no page " + std::to_string(index + 1);
    }
    std::vector<std::uint32_t> rgba;
    if (ok) {
        rgba.resize(static_cast<std::size_t>(width) * height);
        // Top-left orientation matches the row order of GrayImage; libtiff's default starts at the
        // bottom. The final 0 lets decoding go on past a read error, so that a partly damaged fax
        // can still be shown.
        ok = lib->readRGBAImageOriented(tiff, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0) == 1;
        if (!ok) error = g_tiffMessage.empty() ? "a damaged page" : g_tiffMessage;
    }
    if (ok) {
        // getField is variadic and writes through the pointer unchecked, so these must be float,
        // although GrayImage stores double. A missing tag gives 0, meaning unknown.
        float xres = 0;
        float yres = 0;
        page.xres = lib->getField(tiff, TIFFTAG_XRESOLUTION, &xres) == 1 ? xres : 0;
        page.yres = lib->getField(tiff, TIFFTAG_YRESOLUTION, &yres) == 1 ? yres : 0;
        page.width = static_cast<int>(width);
        page.height = static_cast<int>(height);
        page.pixels.resize(rgba.size());
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            const std::uint32_t p = rgba[i];
            page.pixels[i] = static_cast<std::uint8_t>((TIFFGetR(p) * 30 + TIFFGetG(p) * 59 + TIFFGetB(p) * 11) / 100);
        }
    }
    return ok;
}

// The requested part is moved and cut to lie inside the image: on a page 1728 wide, x 1700 with
// width 100 gives 28 columns.
bool writePgm(const GrayImage& image, int x, int y, int width, int height, const std::string& path,
              std::string& error) {
    x = std::clamp(x, 0, std::max(0, image.width - 1));
    y = std::clamp(y, 0, std::max(0, image.height - 1));
    width = std::clamp(width, 1, std::max(1, image.width - x));
    height = std::clamp(height, 1, std::max(1, image.height - y));
    std::string bytes = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const std::size_t header = bytes.size();
    bytes.resize(header + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Copied row by row because the rows of the source are image.width apart, while those of the
    // file are only width long.
    for (int row = 0; row < height; ++row) {
        std::memcpy(bytes.data() + header + static_cast<std::size_t>(row) * static_cast<std::size_t>(width),
                    image.pixels.data() + static_cast<std::size_t>(y + row) * static_cast<std::size_t>(image.width) +
                        static_cast<std::size_t>(x),
                    static_cast<std::size_t>(width));
    }
    // Replaces an existing file but fails if the path itself is a symbolic link; a new file is
    // readable by its owner only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = writeAll(fd, bytes.data(), bytes.size(), error);
    ::close(fd);
    return ok;
}

}  // namespace vestral::fax
