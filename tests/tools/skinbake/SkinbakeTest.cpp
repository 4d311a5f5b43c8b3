// skinbake: manifest rules, SVG parameters and the frames, alpha and colour
// key of a bake.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "CSkinBaker.h"
#include "CSkinManifest.h"
#include "CSvgTemplate.h"

using namespace skinbake;

namespace {

// Column names of the manifest, tab-separated; parsing fails without this line.
const QString kHeader = QStringLiteral("kind\tid\tsize\tframes\tslot\tdrawn_by\tbasis\talpha\tground\tsource\tvariant\n");

QString Manifest(const QString& rows) {
    return QStringLiteral("# comment\n") + kHeader + rows;
}

// One rejected manifest text and a fragment its error message must contain.
struct BadRow {
    const char* row;
    const char* error;  // part of the message
};

}  // namespace

TEST(SkinManifest, ReadsRows) {
    CSkinManifest manifest;
    // Covers the three kinds: png with a slot and two sources joined by '+', icon with no slot and
    // '-' as variant, and bitmap with four frames, no alpha and a mask variant.
    ASSERT_TRUE(manifest.Parse(Manifest(
        "png\t237\t43x31\t1\t11\tCLiveViewPanel\tfitted\tyes\tpng:237,236\tface.svg+icons.svg\tnormal glyph=play\n"
        "icon\t128\t16x16\t1\t-\tCMainDlg\tfitted\tyes\t#373737\tapp.svg\t-\n"
        "bitmap\t300\t60x14\t4\t-\tx\tgiven\tno\t#373737\tcombo.svg\t@mask=#000000 : a | b | c | d\n")))
        << manifest.Error().toStdString();
    const auto& rows = manifest.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].slot, 11);
    EXPECT_EQ(rows[0].sources, QStringList({"face.svg", "icons.svg"}));
    // A png file is named by its id and an icon adds its edge length. A 60 x 14 bitmap of four
    // frames has 15 x 14 frames.
    EXPECT_EQ(rows[0].FileName(), QStringLiteral("png/237.png"));
    EXPECT_EQ(rows[1].FileName(), QStringLiteral("icon/128_16.png"));
    EXPECT_TRUE(rows[1].variant.isEmpty());
    EXPECT_EQ(rows[2].FileName(), QStringLiteral("bitmap/300.png"));
    EXPECT_EQ(rows[2].FrameSize(), QSize(15, 14));
    EXPECT_FALSE(rows[2].alpha);
}

TEST(SkinManifest, RefusesBadRowsWithTheirLine) {
    // Each text breaks one rule. The rules cover the kind, size, frames against width and slot by
    // kind. They also cover square icons, bitmap alpha, basis and a colour ground when alpha is
    // off. The last cases are a source outside the directory, a missing cell, and a repeated id or
    // slot in a second row.
    const BadRow cases[] = {
        {"gif\t1\t1x1\t1\t-\tx\tgiven\tyes\t#000000\ta.svg\t-\n", "unknown kind"},
        {"png\t1\t10-10\t1\t0\tx\tgiven\tyes\t#000000\ta.svg\t-\n", "bad size"},
        {"png\t1\t10x0\t1\t0\tx\tgiven\tyes\t#000000\ta.svg\t-\n", "bad size"},
        {"png\t1\t10x10\t3\t0\tx\tgiven\tyes\t#000000\ta.svg\t-\n", "do not divide"},
        {"png\t1\t10x10\t1\t-\tx\tgiven\tyes\t#000000\ta.svg\t-\n", "have a slot"},
        {"icon\t1\t16x16\t1\t3\tx\tgiven\tyes\t#000000\ta.svg\t-\n", "have a slot"},
        {"icon\t1\t16x32\t1\t-\tx\tgiven\tyes\t#000000\ta.svg\t-\n", "square"},
        {"bitmap\t1\t8x8\t1\t-\tx\tgiven\tyes\t#000000\ta.svg\t-\n", "no alpha"},
        {"png\t1\t8x8\t1\t0\tx\tguessed\tyes\t#000000\ta.svg\t-\n", "basis"},
        {"png\t1\t8x8\t1\t0\tx\tgiven\tno\tpng:2\ta.svg\t-\n", "colour as ground"},
        {"png\t1\t8x8\t1\t0\tx\tgiven\tyes\t#000000\t../a.svg\t-\n", "bad source"},
        {"png\t1\t8x8\t1\t0\tx\tgiven\tyes\t#000000\ta.svg\n", "cells"},
        {"png\t1\t8x8\t1\t0\tx\tgiven\tyes\t#000000\ta.svg\t-\npng\t1\t8x8\t1\t1\tx\tgiven\tyes\t#000000\ta.svg\t-\n",
         "second row"},
        {"png\t1\t8x8\t1\t0\tx\tgiven\tyes\t#000000\ta.svg\t-\npng\t2\t8x8\t1\t0\tx\tgiven\tyes\t#000000\ta.svg\t-\n",
         "slot 0 is taken"},
    };
    // Each error must contain its fragment and start with its line number: 3 for a one-row case,
    // or 4 when the second row is at fault.
    for (const BadRow& c : cases) {
        CSkinManifest manifest;
        EXPECT_FALSE(manifest.Parse(Manifest(QString::fromUtf8(c.row)))) << c.row;
        EXPECT_TRUE(manifest.Error().contains(QString::fromUtf8(c.error))) << manifest.Error().toStdString();
        EXPECT_TRUE(manifest.Error().startsWith(QStringLiteral("3:")) || manifest.Error().startsWith(QStringLiteral("4:")))
            << manifest.Error().toStdString();
    }
    // Without the header line the manifest is refused.
    CSkinManifest noHeader;
    EXPECT_FALSE(noHeader.Parse(QStringLiteral("png\t1\n")));
}

TEST(SvgTemplate, FillsTokensFromValuesPresetsAndDefaults) {
    CSvgTemplate svg;
    // Presets are "name: token=value" lines inside a comment that opens with "skinbake". A token
    // is written {{name}} or {{name|default}}. The hover preset sets face and rim, and x falls
    // back to its default of 0.
    ASSERT_TRUE(svg.Parse(QStringLiteral("<!-- skinbake\nhover: face=#474747 rim=#0094ff\n-->\n"
                                         "<rect fill=\"{{face}}\" stroke=\"{{rim|#535353}}\" x=\"{{x|0}}\"/>")))
        << svg.Error().toStdString();
    ASSERT_TRUE(svg.HasPreset(QStringLiteral("hover")));
    QByteArray out;
    QString error;
    ASSERT_TRUE(svg.Instantiate(svg.Preset(QStringLiteral("hover")), &out, &error));
    EXPECT_TRUE(out.contains("<rect fill=\"#474747\" stroke=\"#0094ff\" x=\"0\"/>")) << out.toStdString();

    // With no values, face has neither a value nor a default, so instantiation fails and the error
    // names it.
    EXPECT_FALSE(svg.Instantiate({}, &out, &error));  // face has no default
    EXPECT_TRUE(error.contains(QStringLiteral("face")));

    // A quote, an angle bracket or an ampersand makes a value invalid; a comma does not.
    EXPECT_FALSE(CSvgTemplate::IsValidValue(QStringLiteral("red\"/><script")));
    EXPECT_FALSE(CSvgTemplate::IsValidValue(QStringLiteral("a&b")));
    EXPECT_TRUE(CSvgTemplate::IsValidValue(QStringLiteral("1,1")));
    CSvgTemplate bad;
    // A preset line without its colon and a token name with a capital letter both make parsing
    // fail.
    EXPECT_FALSE(bad.Parse(QStringLiteral("<!-- skinbake\nhover face=#fff\n-->")));
    EXPECT_FALSE(bad.Parse(QStringLiteral("<rect fill=\"{{Face}}\"/>")));
}

class SkinBake : public ::testing::Test {
protected:
    // Writes a source file into the test's temporary directory. An ASSERT failing here returns
    // only from this helper, not from the test.
    void Write(const QString& name, const QByteArray& text) {
        QFile file(QDir(m_dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Parses a one-row manifest and bakes that row with sources read from the temporary directory.
    // The parser's or the baker's error is passed back through error.
    bool Bake(const QString& row, QImage* image, QString* error) {
        CSkinManifest manifest;
        if (!manifest.Parse(Manifest(row))) {
            *error = manifest.Error();
            return false;
        }
        CSkinBaker baker(m_dir.path());
        const bool ok = baker.Bake(manifest.Rows().front(), image);
        *error = baker.Error();
        return ok;
    }

    QTemporaryDir m_dir;
};

TEST_F(SkinBake, DrawsEachFrameWithItsVariant) {
    // A 4 x 4 square in the middle of an 8 x 8 frame, coloured by preset.
    Write("sq.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{{fw}}\" height=\"{{fh}}\" viewBox=\"0 0 {{fw}} {{fh}}\">\n"
          "<!-- skinbake\nred: c=#ff0000\nblue: c=#0000ff\n-->\n"
          "<rect x=\"2\" y=\"2\" width=\"{{fw_4}}\" height=\"4\" fill=\"{{c}}\"/></svg>");
    QImage image;
    QString error;
    // 16 x 8 in two frames gives two 8 x 8 frames, drawn red and then blue. Pixel 4,4 lies in the
    // first frame's square and 12,4 in the second's, while the top-left corner of each frame stays
    // transparent.
    ASSERT_TRUE(Bake("png\t1\t16x8\t2\t0\tx\tgiven\tyes\t#000000\tsq.svg\tred | blue\n", &image, &error))
        << error.toStdString();
    EXPECT_EQ(image.size(), QSize(16, 8));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(4, 4), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(12, 4), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(8, 0)), 0);

    // An unknown preset, fewer variants than frames and a missing source each fail; the messages
    // of the first two name the cause.
    EXPECT_FALSE(Bake("png\t1\t16x8\t2\t0\tx\tgiven\tyes\t#000000\tsq.svg\tred | green\n", &image, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("green")));
    EXPECT_FALSE(Bake("png\t1\t24x8\t3\t0\tx\tgiven\tyes\t#000000\tsq.svg\tred | blue\n", &image, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("2 variants for 3 frames")));
    EXPECT_FALSE(Bake("png\t1\t8x8\t1\t0\tx\tgiven\tyes\t#000000\tmissing.svg\tred\n", &image, &error));
}

TEST_F(SkinBake, OpaqueImagesLieOnTheGroundAndKeyOutWhatIsNotDrawn) {
    // A square on the left half, and a half-covered column at x = 5.
    Write("half.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"4\" viewBox=\"0 0 8 4\">"
          "<rect x=\"0\" y=\"0\" width=\"4\" height=\"4\" fill=\"#ffffff\"/>"
          "<rect x=\"5.5\" y=\"0\" width=\"0.5\" height=\"4\" fill=\"#ffffff\"/></svg>");
    QImage image;
    QString error;
    // An opaque bitmap on a #404040 ground, with black as the mask colour.
    ASSERT_TRUE(Bake("bitmap\t1\t8x4\t1\t-\tx\tgiven\tno\t#404040\thalf.svg\t@mask=#000000\n", &image, &error))
        << error.toStdString();
    EXPECT_FALSE(image.hasAlphaChannel());
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(7, 1), qRgb(0, 0, 0));  // keyed
    const QRgb edge = image.pixel(5, 1);          // blended on the ground, not keyed
    // The half-covered pixel lies between the ground and white, so it was blended and not keyed.
    EXPECT_GT(qRed(edge), 0x40);
    EXPECT_LT(qRed(edge), 0xFF);

    // Without a mask variant, pixels that are not drawn keep the ground colour.
    ASSERT_TRUE(Bake("bitmap\t1\t8x4\t1\t-\tx\tgiven\tno\t#404040\thalf.svg\t-\n", &image, &error));
    EXPECT_EQ(image.pixel(7, 1), qRgb(0x40, 0x40, 0x40));
}
