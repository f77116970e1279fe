#include "fax/documents/image_pages.hpp"

#include <gtest/gtest.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cstring>

#include "fax/base/children.hpp"
#include "fax/base/end_signal.hpp"
#include "fax/documents/conversion.hpp"
#include "fax/documents/page_count.hpp"
#include "fax_test_support.hpp"

namespace vestral::fax {
namespace {

using test::TempDir;
using test::writeFile;

GrayImage blank(int width, int height, std::uint8_t value) {
    GrayImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), value);
    return image;
}

void fill(GrayImage& image, int x0, int y0, int x1, int y1, std::uint8_t value) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                         static_cast<std::size_t>(x)] = value;
        }
    }
}

void writePng(const GrayImage& image, const std::string& path) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_GRAY;
    ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) << png.message;
}

// A JPEG with an Exif block whose orientation is `orientation`.
void writeJpeg(const GrayImage& image, const std::string& path, int orientation) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // "Exif\0\0", a little-endian TIFF header, one entry: 0x0112 SHORT 1.
    const unsigned char exif[] = {'E', 'x',  'i',  'f', 0,
                                  0,   'I',  'I',  42,  0,
                                  8,   0,    0,    0,   1,
                                  0,   0x12, 0x01, 3,   0,
                                  1,   0,    0,    0,   static_cast<unsigned char>(orientation),
                                  0,   0,    0,    0,   0,
                                  0,   0};
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width));
    while (info.next_scanline < info.image_height) {
        std::memcpy(row.data(), &image.pixels[info.next_scanline * static_cast<std::size_t>(image.width)], row.size());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
}

double darkShare(const GrayImage& image, int x0, int y0, int x1, int y1) {
    long dark = 0;
    long all = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            dark += image.at(x, y) < 128 ? 1 : 0;
            ++all;
        }
    }
    return all == 0 ? 0 : static_cast<double>(dark) / static_cast<double>(all);
}

// A letter as a phone photographs it: lines of dark ink on paper that is
// lit unevenly, from 200 at the left to 245 at the right.
GrayImage photographedLetter() {
    GrayImage letter = blank(1200, 1600, 255);
    for (int x = 0; x < letter.width; ++x)
        fill(letter, x, 0, x + 1, letter.height, static_cast<std::uint8_t>(200 + x * 45 / 1200));
    for (int line = 0; line < 20; ++line) fill(letter, 100, 150 + line * 60, 1000, 150 + line * 60 + 12, 40);
    return letter;
}

TEST(ImagePages, ALetterIsThresholdedAndAPhotographDithered) {
    int threshold = 0;
    EXPECT_EQ(chooseBilevel(photographedLetter(), threshold), Bilevel::Threshold);
    EXPECT_GT(threshold, 40);
    EXPECT_LE(threshold, 200);
    const GrayImage letter = toBlackAndWhite(photographedLetter());
    // The ink black, the paper white, shading and all.
    EXPECT_EQ(darkShare(letter, 100, 150, 1000, 162), 1.0);
    EXPECT_EQ(darkShare(letter, 0, 0, 1200, 140), 0.0);
    EXPECT_EQ(darkShare(letter, 0, 165, 1200, 205), 0.0);

    // A page as Ghostscript draws one: grey paper, a white strip, the ink;
    // narrower than a fax page, so the page's white margins are no tone of
    // the picture.
    GrayImage drawn = blank(496, 702, 217);
    fill(drawn, 0, 0, 496, 42, 255);
    fill(drawn, 60, 300, 400, 340, 0);
    const GrayImage page = toBlackAndWhite(fitToFaxPage(drawn), drawn);
    EXPECT_EQ(darkShare(page, 0, 0, kFaxWidth, 900), 0.0);
    EXPECT_GT(darkShare(page, 400, 930, 1200, 1040), 0.99);
    EXPECT_EQ(darkShare(page, 0, 1300, kFaxWidth, kFaxHeight), 0.0);

    GrayImage ramp = blank(512, 256, 0);
    for (int x = 0; x < ramp.width; ++x) fill(ramp, x, 0, x + 1, ramp.height, static_cast<std::uint8_t>(x / 2));
    EXPECT_EQ(chooseBilevel(ramp, threshold), Bilevel::Dither);
    const GrayImage dithered = toBlackAndWhite(ramp);
    // The tones kept as shares of black dots, not cut at one level.
    EXPECT_GT(darkShare(dithered, 0, 0, 51, 256), 0.85);
    EXPECT_NEAR(darkShare(dithered, 230, 0, 282, 256), 0.5, 0.08);
    EXPECT_LT(darkShare(dithered, 461, 0, 512, 256), 0.15);
    for (std::uint8_t p : dithered.pixels) ASSERT_TRUE(p == 0 || p == 255);
}

TEST(ImagePages, APictureIsScaledToThePageItsShapeKept) {
    struct Case {
        int width, height;
        double xres, yres;
        int pageWidth, pageHeight;  // the picture's part of the page
    };
    const Case cases[] = {
        // Taller than the page's shape: as high as the page.
        {1000, 2000, 0, 0, 1120, 2156},
        // Wider: as wide as the page, square pixels become 204 x 196 dpi.
        {4000, 1000, 0, 0, 1728, 415},
        // Its own resolution counts: 100 x 200 dpi pixels are twice as wide as tall.
        {400, 800, 100, 200, 1728, 1660},
        // Small pictures are enlarged.
        {100, 100, 0, 0, 1728, 1660},
    };
    for (const Case& c : cases) {
        GrayImage picture = blank(c.width, c.height, 0);
        picture.xres = c.xres;
        picture.yres = c.yres;
        const GrayImage page = fitToFaxPage(picture);
        ASSERT_EQ(page.width, kFaxWidth);
        ASSERT_EQ(page.height, kFaxHeight);
        int left = page.width;
        int right = -1;
        int bottom = -1;
        for (int y = 0; y < page.height; ++y) {
            for (int x = 0; x < page.width; ++x) {
                if (page.at(x, y) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
            }
        }
        EXPECT_NEAR(right - left + 1, c.pageWidth, 2) << c.width << "x" << c.height;
        EXPECT_NEAR(bottom + 1, c.pageHeight, 2) << c.width << "x" << c.height;
        // Centred across.
        EXPECT_NEAR(left, (kFaxWidth - c.pageWidth) / 2, 2) << c.width << "x" << c.height;
    }
}

TEST(ImagePages, PngAndJpegBecomeOneGroup3PageEach) {
    TempDir dir;
    writePng(photographedLetter(), dir.file("letter.png"));
    GrayImage sideways = blank(400, 200, 255);
    fill(sideways, 0, 0, 200, 200, 0);
    writeJpeg(sideways, dir.file("signed.jpg"), 6);

    // Exif orientation 6: the picture turns a quarter right, its left half on top.
    GrayImage upright;
    std::string error;
    ASSERT_TRUE(readPicture(dir.file("signed.jpg"), upright, error)) << error;
    EXPECT_EQ(upright.width, 200);
    EXPECT_EQ(upright.height, 400);
    EXPECT_LT(upright.at(100, 100), 40);
    EXPECT_GT(upright.at(100, 300), 215);

    TempDir work;
    const PreparedSet set = prepareDocuments({dir.file("letter.png"), dir.file("signed.jpg")}, work.path().string());
    ASSERT_TRUE(set.ok) << set.problem;
    EXPECT_EQ(set.pageCount(), 2);
    for (const PreparedDocument& d : set.documents) {
        ASSERT_EQ(d.pages.size(), 1u);
        const std::string info = runCaptured({"tiffinfo", d.pages[0]}).output;
        EXPECT_NE(info.find("Image Width: 1728 Image Length: 2156"), std::string::npos) << info;
        EXPECT_NE(info.find("CCITT Group 3"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 204, 196 pixels/inch"), std::string::npos) << info;
        EXPECT_EQ(tiffPageCount(d.pages[0], error), 1);
    }
    // What was written reads back as it was drawn: the JPEG's top half black.
    GrayImage page;
    ASSERT_TRUE(readTiffPage(set.documents[1].pages[0], 0, page, error)) << error;
    EXPECT_EQ(page.width, kFaxWidth);
    EXPECT_LT(page.at(kFaxWidth / 2, 200), 128);
    EXPECT_GT(page.at(kFaxWidth / 2, 1800), 128);

    const PageCount count = countDocumentPages({dir.file("letter.png"), dir.file("signed.jpg")});
    EXPECT_TRUE(count.ok) << count.problem;
    EXPECT_EQ(count.pages, 2);
}

// A picture sent at normal resolution is a 204 x 98 page of half the rows,
// scaled the same way: the same share of the page is the picture's.
TEST(ImagePages, APictureIsAPageAtTheResolutionAsked) {
    struct Case {
        bool fine;
        const char* size;
        const char* resolution;
        int rows;
    };
    const Case cases[] = {
        {true, "Image Width: 1728 Image Length: 2156", "Resolution: 204, 196 pixels/inch", kFaxHeight},
        {false, "Image Width: 1728 Image Length: 1078", "Resolution: 204, 98 pixels/inch", kFaxNormalHeight},
    };
    TempDir dir;
    // Taller than the page's shape, its top half black: as high as the page.
    GrayImage picture = blank(200, 400, 255);
    fill(picture, 0, 0, 200, 200, 0);
    writePng(picture, dir.file("half.png"));
    for (const Case& c : cases) {
        TempDir work;
        const PreparedSet set = prepareDocuments({dir.file("half.png")}, work.path().string(), c.fine);
        ASSERT_TRUE(set.ok) << set.problem;
        ASSERT_EQ(set.pageCount(), 1);
        const std::string page = set.documents[0].pages[0];
        const std::string info = runCaptured({"tiffinfo", page}).output;
        EXPECT_NE(info.find(c.size), std::string::npos) << info;
        EXPECT_NE(info.find(c.resolution), std::string::npos) << info;
        GrayImage read;
        std::string error;
        ASSERT_TRUE(readTiffPage(page, 0, read, error)) << error;
        ASSERT_EQ(read.height, c.rows);
        int lastBlack = -1;
        for (int y = 0; y < read.height; ++y) {
            if (read.at(kFaxWidth / 2, y) < 128) lastBlack = y;
        }
        EXPECT_NEAR(lastBlack + 1, c.rows / 2, 2) << c.fine;
    }
}

// Three bands of ink, 100 pixels each: full black, full cyan, none; the
// inks stored as `space` holds them, inverted as Adobe's programs write
// them (and mark it) or as they are without the mark.
void writeInkJpeg(const std::string& path, J_COLOR_SPACE space, bool adobe) {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = 300;
    info.image_height = 60;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, space);
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(300 * 4);
    for (std::size_t x = 0; x < 300; ++x) {
        const unsigned char inks[4] = {static_cast<unsigned char>(x >= 100 && x < 200 ? 255 : 0), 0, 0,
                                       static_cast<unsigned char>(x < 100 ? 255 : 0)};
        for (std::size_t i = 0; i < 4; ++i) row[x * 4 + i] = adobe ? static_cast<JSAMPLE>(255 - inks[i]) : inks[i];
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
}

// Scanners and print tools write CMYK and YCCK JPEGs: read as the grey the
// inks leave of the paper (cyan: no red, (59 + 11)% of white).
TEST(ImagePages, CmykAndYcckJpegsAreReadAsTheirInks) {
    TempDir dir;
    struct Case {
        std::string name;
        J_COLOR_SPACE space;
        bool adobe;
    };
    const Case cases[] = {
        {"adobe-cmyk.jpg", JCS_CMYK, true},
        {"adobe-ycck.jpg", JCS_YCCK, true},
        {"plain-cmyk.jpg", JCS_CMYK, false},
    };
    for (const Case& c : cases) {
        writeInkJpeg(dir.file(c.name), c.space, c.adobe);
        GrayImage picture;
        std::string error;
        ASSERT_TRUE(readPicture(dir.file(c.name), picture, error)) << c.name << ": " << error;
        ASSERT_EQ(picture.width, 300) << c.name;
        EXPECT_LT(picture.at(50, 30), 20) << c.name;
        EXPECT_NEAR(picture.at(150, 30), 255 * 70 / 100, 12) << c.name;
        EXPECT_GT(picture.at(250, 30), 240) << c.name;
        TempDir work;
        const PreparedSet set = prepareDocuments({dir.file(c.name)}, work.path().string());
        EXPECT_TRUE(set.ok) << set.problem;
        EXPECT_EQ(set.pageCount(), 1) << c.name;
    }
}

// A TIFF whose one page says 30000 x 30000 grey pixels (900 million): the
// header alone, its one strip a few bytes.
void writeHugeTiff(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 30000U);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 30000U);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 30000U);
    char strip[16] = {};
    TIFFWriteRawStrip(tiff, 0, strip, sizeof strip);
    TIFFClose(tiff);
}

// A failed conversion always says why: the bound a page is over, or how a
// converter that gave no reason ended.
TEST(ImagePages, AConversionFailureSaysWhy) {
    TempDir dir;
    writeHugeTiff(dir.file("huge.tif"));
    const std::string problem = "Cannot send \"" + dir.file("huge.tif") +
                                "\": a picture of 30000 x 30000 pixels, more than the 100 million pixels FAX takes.";
    TempDir work;
    EXPECT_EQ(prepareDocuments({dir.file("huge.tif")}, work.path().string()).problem, problem);
    EXPECT_EQ(countDocumentPages({dir.file("huge.tif")}).problem, problem);

    // A Ghostscript that ends at once and says nothing.
    TempDir bin;
    writeFile(bin.file("gs"), "#!/bin/sh\nexit 3\n");
    ::chmod(bin.file("gs").c_str(), 0755);
    writeFile(dir.file("memo.ps"), "%!\nshowpage\n");
    const test::ScopedEnv path("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    TempDir again;
    EXPECT_EQ(prepareDocuments({dir.file("memo.ps")}, again.path().string()).problem,
              "Cannot send \"" + dir.file("memo.ps") +
                  "\": Ghostscript could not convert it: it ended with status 3 and said nothing.");
}

TEST(ImagePages, DamagedAndOversizedPicturesAreRefusedByName) {
    TempDir dir;
    writeFile(dir.file("cut.png"), "\x89PNG\r\n\x1a\n....");
    writeFile(dir.file("cut.jpg"), "\xff\xd8\xff\xe0 and then nothing");
    writePng(blank(300, 200, 128), dir.file("grey.png"));
    struct Case {
        std::string name;
        std::string problem;
    };
    const Case cases[] = {
        {"cut.png", "not a PNG libpng can read ("},
        {"cut.jpg", "a damaged JPEG ("},
    };
    for (const Case& c : cases) {
        TempDir work;
        const PreparedSet set = prepareDocuments({dir.file(c.name)}, work.path().string());
        EXPECT_FALSE(set.ok);
        EXPECT_EQ(set.problem.rfind("Cannot send \"" + dir.file(c.name) + "\": " + c.problem, 0), 0u) << set.problem;
    }
    GrayImage picture;
    std::string error;
    EXPECT_FALSE(readPicture(dir.file("grey.png"), picture, error, 50000));
    EXPECT_EQ(error, "a picture of 300 x 200 pixels, more than the 50000 pixels FAX takes");
}

}  // namespace
}  // namespace vestral::fax
