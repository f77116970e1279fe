// Pictures as fax pages and fax pages as pictures: PNG and JPEG read with
// libpng and libjpeg, scaled to the page and made black and white; fax
// pages (TIFF) read with libtiff for the viewer and for counting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vestral::fax {

// 8-bit grey, 0 black, 255 white, rows top to bottom.
struct GrayImage {
    int width = 0;
    int height = 0;
    double xres = 0;  // dots per inch; 0 when the file does not say
    double yres = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// Above this a picture is refused before it is decoded: more than a 600 dpi
// scan of an A3 page (70 million) or a phone camera's picture.
inline constexpr long kMaxImagePixels = 100L * 1000 * 1000;

// A page shown is read as RGBA (4 bytes a dot): a fax page at 400 dpi on
// A3 has 20 million.
inline constexpr long kMaxPagePixels = 32L * 1000 * 1000;

// The fax page the pictures are drawn on, as Ghostscript's pages: US Letter
// at 204 x 196 dpi, 1728 dots across.
inline constexpr int kFaxWidth = 1728;
inline constexpr int kFaxHeight = 2156;
inline constexpr double kFaxXres = 204;
inline constexpr double kFaxYres = 196;
// At normal resolution: the same page at 98 dpi down, half the rows.
inline constexpr int kFaxNormalHeight = 1078;
inline constexpr double kFaxNormalYres = 98;

// PNG or JPEG by content; JPEG turned upright as its Exif orientation says.
bool readPicture(const std::string& path, GrayImage& image, std::string& error, long maxPixels = kMaxImagePixels);

// The picture scaled (up or down, its shape kept, its resolution counted)
// to fit a fax page, on white, at the top: fine (204 x 196) or normal
// (204 x 98).
GrayImage fitToFaxPage(const GrayImage& picture, bool fine = true);

enum class Bilevel { Threshold, Dither };

// Otsu's threshold when the picture falls into two clear tones (a letter,
// scanned or photographed), Floyd-Steinberg dithering for anything else.
Bilevel chooseBilevel(const GrayImage& image, int& threshold);

// Every pixel 0 or 255, as chosen above from `chooseFrom` (the picture
// itself, not the white margins of the page it is placed on).
GrayImage toBlackAndWhite(const GrayImage& image, const GrayImage& chooseFrom);
inline GrayImage toBlackAndWhite(const GrayImage& image) { return toBlackAndWhite(image, image); }

// One page, TIFF Group 3 (one-dimensional), as Ghostscript writes them.
bool writeFaxPage(const GrayImage& bilevel, const std::string& path, std::string& error);

// The picture made into one fax page at `path`, fine or normal.
bool pictureToFaxPage(const std::string& source, const std::string& path, std::string& error, bool fine = true);

// The pages of a TIFF file, -1 with `error` when it cannot be read.
int tiffPageCount(const std::string& path, std::string& error);

// Every page of a TIFF file within `maxPixels`; false with the page's size
// in `error` (or why the file cannot be read) otherwise.
bool tiffPagesFit(const std::string& path, std::string& error, long maxPixels = kMaxImagePixels);

// Page `index` (from 0) of a TIFF file in grey.
bool readTiffPage(const std::string& path, int index, GrayImage& page, std::string& error,
                  long maxPixels = kMaxPagePixels);

// A part of `image` as a binary PGM file (for chafa).
bool writePgm(const GrayImage& image, int x, int y, int width, int height, const std::string& path, std::string& error);

}  // namespace vestral::fax
