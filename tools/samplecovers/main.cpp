// Draws one placeholder cover per game of a sample XML catalog into the file its Picture
// attribute names (relative to the catalog's folder): a coloured box with the title, the platform
// and the year. Same input, same pictures.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// Every random choice below comes from a generator seeded by the title, so the same title always
// gets the same colours and shapes, and two games with equal titles get the same background.
void drawCover(const QString &path, const QString &title, const QString &platform, const QString &year, const QString &category)
{
    const QByteArray hash = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Md5);
    // The seed is the first four bytes of the title's MD5, packed big-endian; each byte goes
    // through quint8 before widening so that a negative char cannot sign-extend over the higher
    // bytes.
    QRandomGenerator rng(quint32(quint8(hash[0])) << 24 | quint32(quint8(hash[1])) << 16 | quint32(quint8(hash[2])) << 8 | quint8(hash[3]));
    const int w = 180, h = 240;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int hue = rng.bounded(360);
    QLinearGradient bg(0, 0, w, h);
    bg.setColorAt(0, QColor::fromHsv(hue, 170, 210));
    // The second stop is 40 degrees further round the hue wheel and wraps, so a hue of 340 ends at
    // 20.
    bg.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 90));
    p.fillRect(image.rect(), bg);
    // A few soft shapes so that covers differ at a glance.
    for (int i = 0; i < 6; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 20 + rng.bounded(40)));
        const int r = 20 + rng.bounded(70);
        // The centre's y stays between 40 and h - 41 (40 to 199), which keeps shapes from centring
        // inside the top or foot bands.
        p.drawEllipse(QPoint(rng.bounded(w), 40 + rng.bounded(h - 80)), r, r);
    }
    // Platform band.
    p.fillRect(QRect(0, 0, w, 26), QColor(20, 20, 28, 220));
    QFont band(QStringLiteral("DejaVu Sans"), 8, QFont::Bold);
    p.setFont(band);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 0, w - 16, 26), Qt::AlignVCenter | Qt::AlignLeft, platform.toUpper());
    // Title.
    QFont titleFont(QStringLiteral("DejaVu Serif"), 15, QFont::Bold);
    p.setFont(titleFont);
    const QRect titleBox(12, 44, w - 24, h - 100);
    QRect used = p.boundingRect(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
    // Shrinks the title one point at a time until the wrapped text fits the 140-pixel box height,
    // stopping at 8 points even if it still does not fit.
    while (used.height() > titleBox.height() && titleFont.pointSize() > 8) {
        titleFont.setPointSize(titleFont.pointSize() - 1);
        p.setFont(titleFont);
        used = p.boundingRect(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
    }
    p.setPen(QColor(0, 0, 0, 90));
    // Draws a dark copy offset by (1, 2) first, so the white text drawn next sits on a drop
    // shadow.
    p.drawText(titleBox.translated(1, 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
    p.setPen(Qt::white);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
    // Year and category at the foot.
    p.fillRect(QRect(0, h - 34, w, 34), QColor(255, 255, 255, 200));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    p.setPen(QColor(30, 30, 40));
    p.drawText(QRect(10, h - 34, w - 20, 34), Qt::AlignVCenter | Qt::AlignLeft, category);
    p.drawText(QRect(10, h - 34, w - 20, 34), Qt::AlignVCenter | Qt::AlignRight, year);
    p.end();
    // The Picture path may name subfolders that do not exist yet; they are created before saving.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // 256 colours keep each cover near 10 KB.
    const QImage small = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AutoColor);
    // A failed save is only reported; the function returns normally and the run continues.
    if (!small.save(path, "PNG", 9))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char **argv)
{
    // The GUI application object is created before any painting, since text rendering needs it.
    QGuiApplication app(argc, argv);
    // Exit code 2 marks wrong usage, 1 an unreadable or malformed catalog.
    if (argc != 2) {
        std::fprintf(stderr, "Usage: samplecovers CATALOG.xml\n");
        return 2;
    }
    const QString catalog = QString::fromLocal8Bit(argv[1]);
    QFile file(catalog);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // Picture paths are resolved against the catalog's own folder, not the working directory.
    const QDir folder = QFileInfo(catalog).absoluteDir();
    QXmlStreamReader xml(&file);
    int count = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // Only Game start tags are used; their attributes carry all the data, and any other
        // element is skipped.
        if (!xml.isStartElement() || xml.name() != QLatin1String("Game"))
            continue;
        const auto a = xml.attributes();
        const QString picture = a.value(QLatin1String("Picture")).toString();
        // A game without a Picture attribute gets no cover and is not counted.
        if (picture.isEmpty())
            continue;
        // A missing attribute reads as an empty string, which leaves that part of the cover blank.
        drawCover(folder.filePath(picture), a.value(QLatin1String("OriginalTitle")).toString(),
                  a.value(QLatin1String("Platform")).toString(), a.value(QLatin1String("Year")).toString(),
                  a.value(QLatin1String("Category")).toString());
        ++count;
    }
    // Covers drawn before a parse error stay on disk, but the run still exits with 1.
    if (xml.hasError()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(xml.errorString()));
        return 1;
    }
    std::printf("%d covers drawn\n", count);
    return 0;
}
