// skinbake: renders the client's skin from its SVG sources at the sizes of
// the manifest, writes the PNGs and the .qrc that lists them, and on
// request a contact sheet for review.
//
//   skinbake --manifest manifest.tsv --svg svg/ --out DIR [--sheet sheet.png]
#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <memory>

#include "CContactSheet.h"
#include "CSkinBaker.h"
#include "CSkinManifest.h"

namespace {

bool WantsSheet(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sheet") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The bake draws no text and needs no display; only the sheet's labels
    // need fonts, and so a GUI application (on no screen).
    std::unique_ptr<QCoreApplication> app;
    if (WantsSheet(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Bakes the client skin from its SVG sources."));
    parser.addHelpOption();
    const QCommandLineOption manifestOption(QStringLiteral("manifest"), QStringLiteral("The manifest (TSV)."),
                                            QStringLiteral("file"));
    const QCommandLineOption svgOption(QStringLiteral("svg"), QStringLiteral("Folder of the SVG sources."),
                                       QStringLiteral("dir"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output folder."),
                                       QStringLiteral("dir"));
    const QCommandLineOption sheetOption(QStringLiteral("sheet"), QStringLiteral("Also write a contact sheet."),
                                         QStringLiteral("png"));
    parser.addOptions({manifestOption, svgOption, outOption, sheetOption});
    parser.process(*app);
    if (!parser.isSet(manifestOption) || !parser.isSet(svgOption) || !parser.isSet(outOption)) {
        std::fputs("skinbake: --manifest, --svg and --out are needed\n", stderr);
        return 2;
    }

    skinbake::CSkinManifest manifest;
    if (!manifest.Load(parser.value(manifestOption))) {
        std::fprintf(stderr, "skinbake: %s\n", qPrintable(manifest.Error()));
        return 1;
    }
    skinbake::CSkinBaker baker(parser.value(svgOption));
    std::vector<QImage> images;
    if (!baker.BakeAll(manifest, parser.value(outOption), &images)) {
        std::fprintf(stderr, "skinbake: %s\n", qPrintable(baker.Error()));
        return 1;
    }
    if (parser.isSet(sheetOption)) {
        const QImage sheet = skinbake::CContactSheet::Render(manifest, images);
        if (!sheet.save(parser.value(sheetOption), "png")) {
            std::fprintf(stderr, "skinbake: cannot write %s\n", qPrintable(parser.value(sheetOption)));
            return 1;
        }
    }
    return 0;
}
