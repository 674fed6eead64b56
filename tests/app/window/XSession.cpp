/*
 * Runs a private Xvfb server and drives it with the xdotool and xwd command-line tools. The
 * constructor starts Xvfb and learns its display number, and environment() points every child
 * process at that display. click, type and key pass their xdotool commands through run(), which
 * throws with the tool's stderr on a timeout or a non-zero exit. waitForWindow polls xdotool until
 * a window appears. screenshot decodes xwd's output into a QImage and saves it as a PNG. The
 * destructor stops the server, killing it if it does not exit.
 */
#include "XSession.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QStandardPaths>
#include <QThread>
#include <cstring>
#include <stdexcept>

namespace tarnwick::testing {

namespace {

std::runtime_error failure(const QString& message) {
    return std::runtime_error(message.toStdString());
}

// Reads four bytes starting at `at`, most significant first, so the bytes 00 00 01 00 give 256.
// The caller must make sure the bytes exist.
std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A TrueColor ZPixmap in xwd's file format (what xwd writes for an Xvfb
// screen of depth 24) as an image.
QImage fromXwd(const QByteArray& xwd) {
    // The first 100 bytes cover the 25 four-byte header fields read below; field 19 ends at byte
    // 80.
    if (xwd.size() < 100) throw failure("xwd wrote no image");
    // Field n is the big-endian word at byte offset n × 4.
    const auto field = [&](int index) { return bigEndian32(xwd, index * 4); };
    const std::uint32_t headerSize = field(0), format = field(2), width = field(4),
                        height = field(5), byteOrder = field(7), bitsPerPixel = field(11),
                        bytesPerLine = field(12), redMask = field(14), greenMask = field(15),
                        blueMask = field(16), colours = field(19);
    // Only 32-bit pixels with red, green and blue in the low three bytes are accepted; any other
    // layout throws instead of producing wrong colours.
    if (format != 2 || bitsPerPixel != 32 || redMask != 0xFF0000 || greenMask != 0xFF00 ||
        blueMask != 0xFF)
        throw failure(
            QStringLiteral("xwd image in a layout this reader does not know (format %1, %2 bits)")
                .arg(format)
                .arg(bitsPerPixel));
    // Pixel data follows the header and its colour entries of 12 bytes each. With headerSize 100
    // and 256 colours, for example, pixels start at byte 3172.
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(colours) * 12;
    // Ensures every row can be read at its bytesPerLine stride before any pixel is touched.
    if (xwd.size() < pixels + qsizetype(bytesPerLine) * height)
        throw failure("xwd image is cut short");
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are bytesPerLine apart, which may be more than width × 4 because of padding.
        const auto* row = reinterpret_cast<const unsigned char*>(xwd.constData() + pixels +
                                                                 qsizetype(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * 4;
            // A byte order of 0 stores each pixel least significant byte first, so the four bytes
            // are reversed; otherwise they are read big-endian.
            const std::uint32_t value =
                byteOrder == 0
                    ? std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]
                    : bigEndian32(QByteArray::fromRawData(reinterpret_cast<const char*>(p), 4), 0);
            // The top byte is dropped; Format_RGB32 stores the pixel as opaque.
            out[x] = qRgb(int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF));
        }
    }
    return image;
}

}  // namespace

// findExecutable searches PATH, so a test can skip itself before any XSession is constructed.
QStringList XSession::missingTools() {
    QStringList missing;
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    return missing;
}

XSession::XSession() {
    // -displayfd picks a free display and tells its number on standard output.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    // "-nolisten tcp" keeps the server off the network.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    if (!server_.waitForStarted(10000))
        throw failure("Xvfb does not start: " + server_.errorString());
    // Reads stdout until a full line arrives, failing after 30 s or as soon as Xvfb exits.
    QDeadlineTimer deadline(30000);
    QByteArray out;
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || server_.state() != QProcess::Running)
            throw failure("Xvfb did not announce its display: " +
                          QString::fromLocal8Bit(server_.readAllStandardError()));
        server_.waitForReadyRead(200);
        out += server_.readAllStandardOutput();
    }
    // The line holds only the number, so "99\n" becomes ":99".
    display_ = u':' + QString::fromLatin1(out.trimmed());
}

XSession::~XSession() {
    server_.terminate();
    // If Xvfb ignores the terminate request for 5 s, it is killed.
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

QProcessEnvironment XSession::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    // Dropping WAYLAND_DISPLAY and XAUTHORITY keeps the host session's display and authority file
    // from being picked up.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    return environment;
}

QByteArray XSession::run(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(program, arguments);
    // A tool that hangs for 30 s, crashes or exits non-zero all count as failures.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        // The tool is killed first so that a hung tool stops before its stderr is read into the
        // message.
        tool.kill();
        tool.waitForFinished(1000);
        throw failure(program + u' ' + arguments.join(u' ') +
                      " failed: " + QString::fromLocal8Bit(tool.readAllStandardError()));
    }
    return tool.readAllStandardOutput();
}

// Anchoring the pattern with ^ and $ makes xdotool match the whole title rather than a part of it.
QString XSession::waitForWindow(const QString& title, std::chrono::seconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        QProcess search;
        search.setProcessEnvironment(environment());
        // No match is exit status 1, so this is not run().
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), u'^' + title + u'$'});
        search.waitForFinished(10000);
        // xdotool prints one window id per line; the first is used. Empty output means no match
        // yet, so the search is retried 200 ms later.
        const QString found =
            QString::fromLatin1(search.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
        if (!found.isEmpty()) return found;
        QThread::msleep(200);
    }
    throw failure("no window titled \"" + title + "\" appeared on " + display_);
}

// All three actions run in one xdotool call; the coordinates are rounded, so 10.5 becomes 11.
// Button 1 is the left button.
void XSession::click(const QString& window, double x, double y) {
    // Focus first: with no window manager nobody gives the window the keyboard.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                                    QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                    QString::number(qRound(x)), QString::number(qRound(y)),
                                    QStringLiteral("click"), QStringLiteral("1")});
}

void XSession::type(const QString& text) {
    // Waits 40 ms between keystrokes.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

void XSession::key(const QString& keys) {
    // --clearmodifiers releases any modifier keys that are held down, so they do not combine with
    // `keys`.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// xwd writes the window dump to stdout, which run() returns and fromXwd decodes; -silent turns off
// xwd's bells.
QImage XSession::screenshot(const QString& window, const QString& pngPath) {
    const QImage image =
        fromXwd(run(QStringLiteral("xwd"), {QStringLiteral("-silent"), QStringLiteral("-id"),
                                            window, QStringLiteral("-display"), display_}));
    // A PNG that cannot be written throws even though the image itself was captured.
    if (!image.save(pngPath, "PNG")) throw failure("cannot write " + pngPath);
    return image;
}

}  // namespace tarnwick::testing
