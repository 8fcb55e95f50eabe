// Decoding the version-1 bitmaps into Qt images, and the program icon.
#include "qtsetup.h"
#include "common/globals.h"
#include "qt/menubitmap.h"
#include "qt/pointer.h"
#include "resources/resources.h"

#include <QFile>
#include <QIcon>
#include <QXmlStreamReader>
#include <vector>

namespace {

using BitmapDecoding = QtLayer;

TEST_F(BitmapDecoding, EveryToolbarPictureIsARaisedGreyButton)
{
    for (const ULONG id : {IDM_OPEN, IDM_SAVE, IDM_UNDO, IDM_CUT, IDM_COPY, IDM_PASTE, IDM_CLEAR, IDM_FIND, IDM_FINDAGAIN,
                            IDM_REPLACE, IDM_FONT, IDM_WORDWRAP, IDM_FILESEARCH}) {
        // Adds the picture's id to each failure message, as the checks are the same for all the
        // pictures.
        SCOPED_TRACE(id);
        const ResBitmap* b = ResFindBitmap(id);
        ASSERT_NE(nullptr, b);
        QImage image = DecodeBitmap(b->data, b->size);
        // An ASSERT, because the pixel checks below read up to column and row 23.
        ASSERT_EQ(QSize(24, 24), image.size());
        // Light upper-left edge, dark lower-right edge, grey face inside each corner.
        EXPECT_EQ(qRgb(255, 255, 255), image.pixel(0, 0));
        EXPECT_EQ(qRgb(255, 255, 255), image.pixel(0, 12));
        EXPECT_EQ(qRgb(255, 255, 255), image.pixel(12, 0));
        EXPECT_EQ(qRgb(0, 0, 0), image.pixel(23, 23));
        EXPECT_EQ(qRgb(0, 0, 0), image.pixel(23, 12));
        EXPECT_EQ(qRgb(0, 0, 0), image.pixel(12, 23));
        for (QPoint corner : {QPoint(1, 1), QPoint(21, 1), QPoint(1, 21)})
            EXPECT_EQ(qRgb(0xC0, 0xC0, 0xC0), image.pixel(corner)) << corner.x() << "," << corner.y();
        // A picture, not a blank face.
        int face = 0;
        // Counts the plain grey pixels of the inner 20 x 20 square, columns and rows 2 to 21.
        // Fewer than 360 of the 400 may be grey, so at least 41 must belong to a picture.
        for (int y = 2; y < 22; ++y)
            for (int x = 2; x < 22; ++x)
                face += image.pixel(x, y) == qRgb(0xC0, 0xC0, 0xC0);
        EXPECT_LT(face, 20 * 20 * 9 / 10);
    }
}

TEST_F(BitmapDecoding, RowsAreStoredBottomUp)
{
    // 2 x 2, 4 bits: bottom row (first stored) index 1 then 2, top row 3 then 4.
    std::vector<unsigned char> bmp{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 74, 0, 0, 0, 12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 4, 0};
    // Sixteen palette entries of three bytes follow the 26 bytes of headers. That makes 26 + 48 =
    // 74, the pixel offset given in the header. Entry i has blue i, green 2i and red 3i, so each
    // index gives a colour of its own.
    for (int i = 0; i < 16; ++i)
        bmp.insert(bmp.end(), {std::uint8_t(i), std::uint8_t(i * 2), std::uint8_t(i * 3)}); // blue, green, red
    // Two 4-bit pixels share a byte, the left one in the high half, and each row is padded to four
    // bytes. 0x12 is index 1 then 2.
    bmp.insert(bmp.end(), {0x12, 0, 0, 0, 0x34, 0, 0, 0});
    // The file size field, which can be filled in only once all bytes are there: 74 + 8 = 82, so
    // its lowest byte is enough.
    bmp[2] = std::uint8_t(bmp.size());
    QImage image = DecodeBitmap(bmp.data(), bmp.size());
    ASSERT_EQ(QSize(2, 2), image.size());
    // Index 1 has blue 1, green 2 and red 3, hence qRgb(3, 2, 1). It was stored first and must
    // land in the lower row, y = 1.
    EXPECT_EQ(qRgb(3, 2, 1), image.pixel(0, 1));
    EXPECT_EQ(qRgb(6, 4, 2), image.pixel(1, 1));
    EXPECT_EQ(qRgb(9, 6, 3), image.pixel(0, 0));
    EXPECT_EQ(qRgb(12, 8, 4), image.pixel(1, 0));
}

TEST_F(BitmapDecoding, MalformedBytesGiveANullImage)
{
    const ResBitmap* b = ResFindBitmap(IDM_OPEN);
    // A copy of a real picture, so that each case below differs from a good bitmap in one respect
    // and a null image can be put down to that.
    std::vector<unsigned char> bytes(b->data, b->data + b->size);
    EXPECT_TRUE(DecodeBitmap(bytes.data(), bytes.size() - 1).isNull()) << "truncated pixels";
    // The two headers take 26 bytes, so 20 end in the middle of the second one.
    EXPECT_TRUE(DecodeBitmap(bytes.data(), 20).isNull()) << "truncated header";
    EXPECT_TRUE(DecodeBitmap(nullptr, 0).isNull());
    // Every change starts again from the good bytes; otherwise an earlier fault would hide whether
    // the next one is noticed.
    auto bad = bytes;
    bad[0] = 'X';
    EXPECT_TRUE(DecodeBitmap(bad.data(), bad.size()).isNull()) << "not BM";
    bad = bytes;
    // The low byte of the bits per pixel, after the info header's size at 14, width at 18, height
    // at 20 and planes at 22.
    bad[24] = 3; // 3 bits per pixel
    EXPECT_TRUE(DecodeBitmap(bad.data(), bad.size()).isNull());
    bad = bytes;
    // The low byte of the info header's size, which is 12 in a version-1 bitmap.
    bad[14] = 40; // another info header size
    EXPECT_TRUE(DecodeBitmap(bad.data(), bad.size()).isNull());
}

using ProgramIcon = QtLayer;

TEST_F(ProgramIcon, PointerTenGivesAnIconInBothSizesTransparentAroundThePicture)
{
    HPOINTER hptr = WinLoadPointer(HWND_DESKTOP, 0, ID_FRAME);
    ASSERT_NE(0u, hptr);
    // The icon has to offer both sizes itself; the checks of availableSizes make sure that the
    // pixmaps below are not scaled from one another.
    QIcon icon = IconFromPointer(hptr);
    ASSERT_FALSE(icon.isNull());
    QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(40, 40)));
    for (int size : {32, 40}) {
        SCOPED_TRACE(size);
        QImage image = icon.pixmap(QSize(size, size)).toImage();
        ASSERT_EQ(QSize(size, size), image.size());
        EXPECT_EQ(0, qAlpha(image.pixel(size - 1, 0))) << "top right, beside the shadow";
        EXPECT_EQ(0, qAlpha(image.pixel(0, size - 1))) << "bottom left, below the frame";
        // A third of the way in, pixel 10 of 32 or 13 of 40, lies inside the picture and has to be
        // fully opaque.
        EXPECT_EQ(255, qAlpha(image.pixel(size / 3, size / 3))) << "the sheets";
    }
    EXPECT_EQ(qRgb(0xA6, 0xCA, 0xF0), icon.pixmap(QSize(40, 40)).toImage().pixel(2, 2))
        << "at 40 x 40 the 256-colour image, light blue";
    // An id without a pointer gives handle 0, and handle 0 in turn gives a null icon.
    EXPECT_EQ(0u, WinLoadPointer(HWND_DESKTOP, 0, ID_FRAME + 1));
    EXPECT_TRUE(IconFromPointer(0).isNull());
}

TEST_F(ProgramIcon, SixteenAndTwoHundredFiftySixColourImagesDifferInBackdrop)
{
    std::size_t count = 0;
    const ResPointerImage* images = ResFindPointer(ID_FRAME, &count);
    // Guards the fixed indices below: 1 is the 256-colour image at 40 x 40, and 2 the 16-colour
    // one.
    ASSERT_EQ(3u, count);
    QImage deep = DecodePointerImage(images[1].colour, images[1].colourSize, images[1].mask, images[1].maskSize);
    QImage vga = DecodePointerImage(images[2].colour, images[2].colourSize, images[2].mask, images[2].maskSize);
    ASSERT_EQ(QSize(40, 40), deep.size());
    // Just inside the frame's upper-left corner: the backdrop.
    EXPECT_EQ(qRgb(0xA6, 0xCA, 0xF0), deep.pixel(2, 2)) << "light blue";
    EXPECT_EQ(qRgb(0x80, 0, 0), vga.pixel(2, 2)) << "dark red";
    // Colours of image 0 with the mask of image 1: the two disagree in size, and the decoder must
    // refuse the pair.
    EXPECT_TRUE(DecodePointerImage(images[0].colour, images[0].colourSize, images[1].mask, images[1].maskSize).isNull())
        << "a mask of another size";
}

// The 40 x 40 image that the icon files are compared with. It is converted to ARGB32 so that its
// pixels compare directly with theirs. With fewer than two images it is null, which a size check
// or comparison in the caller then reports.
QImage DeepIcon()
{
    std::size_t count = 0;
    const ResPointerImage* images = ResFindPointer(ID_FRAME, &count);
    return count < 2 ? QImage()
                     : DecodePointerImage(images[1].colour, images[1].colourSize, images[1].mask, images[1].maskSize)
                           .convertToFormat(QImage::Format_ARGB32);
}

// Each size is the 256-colour image scaled to fill it: wherever that image
// is of one colour around a pixel, the scaled pixel there has that colour;
// transparent corners stay transparent.
TEST_F(ProgramIcon, DesktopPngsAreThe256ColourImageAtEachSize)
{
    const QImage deep = DeepIcon();
    ASSERT_EQ(QSize(40, 40), deep.size());
    for (int side : {QV_ICON_SIZES}) {
        SCOPED_TRACE(side);
        // The file name is the prefix, a dash, the side and the ending, such as "-48.png" after
        // the prefix.
        QImage png(QString::fromLocal8Bit(QV_ICON_PREFIX) + "-" + QString::number(side) + ".png");
        ASSERT_EQ(QSize(side, side), png.size()) << "a PNG that Qt reads";
        png = png.convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(png.pixel(side - 1, side - 1)), 0) << "lower right: transparent";
        EXPECT_EQ(qAlpha(png.pixel(side - 1, 0)), 0) << "upper right: transparent";
        // Below 40 several source pixels fall on one target pixel, so only the size and the
        // transparent corners are checked there.
        if (side < 40)
            continue;
        EXPECT_EQ(png.pixel(0, 0), deep.pixel(0, 0)) << "upper left: the frame";
        int checked = 0;
        // From 1 to 38, so that the 3 x 3 pixels around each position stay inside the image.
        for (int y = 1; y < 39; ++y)
            for (int x = 1; x < 39; ++x) {
                // Scaling may blend colours along an edge. Only a pixel whose eight neighbours all
                // share its colour has a certain result.
                bool uniform = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        uniform = uniform && deep.pixel(x + dx, y + dy) == deep.pixel(x, y);
                if (!uniform)
                    continue;
                // Maps the centre of source pixel x, which is x + 1/2, to the scaled image in
                // whole numbers. For side 48 and x = 10 this is 21 * 48 / 80 = 12; for side 40 it
                // gives x itself.
                const QPoint at((2 * x + 1) * side / 80, (2 * y + 1) * side / 80);
                ASSERT_EQ(png.pixel(at), deep.pixel(x, y)) << x << "," << y;
                ++checked;
            }
        // Without this, an image with no even areas would pass with nothing compared.
        EXPECT_GT(checked, 100);
    }
}

// The SVG's rectangles, painted pixel by pixel, give the 256-colour image.
TEST_F(ProgramIcon, SvgDrawsThe256ColourImageExactly)
{
    const QImage deep = DeepIcon();
    QFile file(QString::fromLocal8Bit(QV_ICON_PREFIX) + ".svg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QImage drawn(40, 40, QImage::Format_ARGB32);
    // Starts fully transparent, so whatever no rectangle covers must be transparent in the icon as
    // well.
    drawn.fill(qRgba(0, 0, 0, 0));
    QXmlStreamReader svg(&file);
    while (!svg.atEnd()) {
        if (svg.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (svg.name() == u"svg") {
            EXPECT_EQ(svg.attributes().value("viewBox"), u"0 0 40 40");
        }
        if (svg.name() != u"rect")
            continue;
        const auto a = svg.attributes();
        // An attribute that is absent reads as 0. A rectangle without a width or height then
        // paints nothing, since right() is x + width - 1 and the loops below run up to and
        // including it.
        const QRect r(a.value("x").toInt(), a.value("y").toInt(), a.value("width").toInt(), a.value("height").toInt());
        const QColor fill(a.value("fill").toString());
        // Rectangles are painted in document order, so a later one covers an earlier one, as SVG
        // prescribes.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                drawn.setPixel(x, y, fill.rgba());
    }
    // The reading loop also ends at a syntax error, so this tells a file read to its end from one
    // cut short.
    ASSERT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_EQ(drawn, deep);
}

} // namespace
