// The whole program's speed: the window (offscreen, progress shown) running
// transfer commands against the loopback test server, next to curl moving
// the same file in the same run; and the cost per file of a job of many
// small files. The job's fixed pauses are not slept here: they are counted
// and reported on their own, so what is measured is the work.
//
//   job_bench PORT SERVER_ROOT FILE_NAME WORK_DIR [SMALL_FILES]
//
// SERVER_ROOT/FILE_NAME is the large file. bench/run.sh sets all of this up.

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "ftp/cftp.h"
#include "platform/qtdesktop.h"
#include "window/frmupdate.h"

namespace {

constexpr double ThroughputTarget = 0.50;
constexpr int Rounds = 3;
constexpr double PerFileTargetMs = 2.0;
constexpr long RssTargetKb = 80 * 1024;

struct Ended : std::runtime_error
{
    explicit Ended(int code) : std::runtime_error("ended"), code(code) {}
    int code;
};

// The real desktop for events and the clock; pauses are only counted, and
// the end of the program comes back to the bench.
class BenchDesktop final : public Desktop
{
public:
    void sleep(int ms) override { pausedMs += ms; }
    void pumpEvents() override { real.pumpEvents(); }
    bool startProgram(const QString &, QString *) override { return true; }
    QString prompt(const QString &, const QString &) override { return QString(); }
    double timer() override { return real.timer(); }
    QDateTime now() override { return real.now(); }
    QString programDirectory() override { return programDir; }
    QString commandLine() override { return arguments; }

    QtDesktop real;
    QString programDir;
    QString arguments;
    qint64 pausedMs = 0;

protected:
    void exitProgram(int exitCode) override { throw Ended(exitCode); }
};

QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

double seconds(qint64 ns)
{
    return ns / 1e9;
}

qint64 runCurl(const QStringList &arguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S"),
                                                   QStringLiteral("--max-time"), QStringLiteral("600")}
                                           + arguments);
    if (!curl.waitForFinished(610000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return -1;
    }
    return clock.nsecsElapsed();
}

qint64 fsyncNs(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        ::fsync(file.handle());
    return clock.nsecsElapsed();
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

const char *verdict(bool ok)
{
    return ok ? "OK" : "BELOW TARGET";
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: job_bench PORT SERVER_ROOT FILE_NAME WORK_DIR [SMALL_FILES]\n");
        return 2;
    }
    const QString port = args.at(1);
    const QString root = args.at(2);
    const QString name = args.at(3);
    const QString work = args.at(4);
    const int smallFiles = args.size() > 5 ? args.at(5).toInt() : 1000;
    const QString url = QStringLiteral("ftp://quelmo:zelkar@127.0.0.1:%1/").arg(port);
    const qint64 size = QFileInfo(root + QLatin1Char('/') + name).size();
    const QByteArray original = sha256(root + QLatin1Char('/') + name);

    // The program's folder with its settings, and the local folder of the
    // site. Each measurement is one run of the job for a site of its own,
    // named on the command line.
    const QString programDir = work + QStringLiteral("/program");
    const QString localDir = work + QStringLiteral("/local/");
    QDir().mkpath(programDir);
    QDir().mkpath(localDir);
    QDir().mkpath(root + QStringLiteral("/many"));
    QDir().mkpath(root + QStringLiteral("/up"));
    {
        QFile ini(programDir + QStringLiteral("/quelmo.ini"));
        ini.open(QIODevice::WriteOnly);
        QString text = QStringLiteral("[PROGRAM]\nIZBRANO=down\n");
        for (const char *site : {"down", "up", "many"})
            text += QStringLiteral(
                        "[%1]\nFTPURL=127.0.0.1:%2\nftpdir=/%3\nlocaldir=%4\nuporabnik=quelmo\ngeslo=zelkar\n")
                        .arg(QLatin1String(site), port,
                             QLatin1String(site) == QLatin1String("down") ? QString()
                                                                          : QLatin1String(site) + QLatin1Char('/'),
                             localDir);
        ini.write(text.toUtf8());
    }
    QDir::setCurrent(work);

    BenchDesktop desktop;
    desktop.programDir = programDir;

    // One whole run of the program: load, show, first activation, job, end.
    auto job = [&](const QString &commandLine, qint64 &ns, qint64 &pausedMs) {
        desktop.pausedMs = 0;
        desktop.arguments = commandLine;
        QElapsedTimer clock;
        clock.start();
        FrmUpdate window(desktop);
        window.Form_Load();
        window.show();
        try {
            window.Form_Activate();
        } catch (const Ended &end) {
            ns = clock.nsecsElapsed();
            pausedMs = desktop.pausedMs;
            if (end.code == 0)
                return true;
            std::fprintf(stderr, "the job ended with code %d: %s\n", end.code,
                         qPrintable(window.ftp()->GetLastErrorMessage()));
        }
        return false;
    };

    int failures = 0;
    std::printf("Whole program (window offscreen, progress shown), active mode, %.0f MiB file, fastest of 3\n",
                size / 1048576.0);
    std::printf("%-10s %12s %12s %8s %12s\n", "direction", "program MB/s", "curl MB/s", "ratio", "pauses");

    // The same file down and up, program and curl in turn, fastest of three
    // rounds each: a single round on a shared machine says little.
    auto best = [](qint64 a, qint64 b) { return a < 0 ? b : (b < 0 ? a : qMin(a, b)); };
    qint64 programDownNs = -1, programUpNs = -1, curlDownNs = -1, curlUpNs = -1;
    qint64 downPausedMs = 0, upPausedMs = 0;
    for (int round = 0; round < Rounds; ++round) {
        qint64 ns = 0;
        if (job(QStringLiteral("down,") + name + QStringLiteral(",DOWN"), ns, downPausedMs)
            && sha256(localDir + name) == original)
            programDownNs = best(programDownNs, ns);
        else
            ++failures;

        const QString curlCopy = work + QStringLiteral("/curl.bin");
        ns = runCurl({QStringLiteral("-P"), QStringLiteral("-"), QStringLiteral("-o"), curlCopy, url + name});
        // The program makes sure its copy is on disk before it says so;
        // curl does not, so its copy is flushed the same way, on its clock.
        if (ns >= 0 && sha256(curlCopy) == original)
            curlDownNs = best(curlDownNs, ns + fsyncNs(curlCopy));
        else
            ++failures;
        QFile::remove(curlCopy);

        if (job(QStringLiteral("up,") + name, ns, upPausedMs)
            && sha256(root + QStringLiteral("/up/") + name) == original)
            programUpNs = best(programUpNs, ns);
        else
            ++failures;
        QFile::remove(root + QStringLiteral("/up/") + name);

        ns = runCurl({QStringLiteral("-P"), QStringLiteral("-"), QStringLiteral("-T"), localDir + name,
                      url + QStringLiteral("up/curl.bin")});
        if (ns >= 0 && sha256(root + QStringLiteral("/up/curl.bin")) == original)
            curlUpNs = best(curlUpNs, ns);
        else
            ++failures;
        QFile::remove(root + QStringLiteral("/up/curl.bin"));
        QFile::remove(localDir + name);
    }
    for (const bool down : {true, false}) {
        const double mine = size / 1e6 / seconds(down ? programDownNs : programUpNs);
        const double theirs = size / 1e6 / seconds(down ? curlDownNs : curlUpNs);
        std::printf("%-10s %12.1f %12.1f %8.2f %9lld ms  %s\n", down ? "download" : "upload", mine, theirs,
                    mine / theirs, static_cast<long long>(down ? downPausedMs : upPausedMs),
                    verdict(mine / theirs >= ThroughputTarget));
    }

    // Many small files, down and then up again.
    const QByteArray kib(1024, 'k');
    for (int i = 0; i < smallFiles; ++i) {
        QFile f(root + QStringLiteral("/many/f%1.bin").arg(i, 5, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        f.write(kib);
    }
    std::printf("\nA job of %d files of 1 KiB, active mode\n", smallFiles);
    std::printf("%-10s %12s %12s %12s\n", "direction", "total s", "pauses s", "per file ms");
    qint64 programNs = 0, pausedMs = 0;
    for (const bool down : {true, false}) {
        if (!job(down ? QStringLiteral("many,*.bin,DOWN") : QStringLiteral("up,*.bin"), programNs, pausedMs)) {
            ++failures;
            continue;
        }
        const int moved = QDir(down ? localDir : root + QStringLiteral("/up")).entryList(QDir::Files).size();
        if (moved != smallFiles) {
            std::fprintf(stderr, "%d of %d files arrived\n", moved, smallFiles);
            ++failures;
        }
        const double perFileMs = programNs / 1e6 / smallFiles;
        std::printf("%-10s %12.2f %12.1f %12.2f  %s\n", down ? "download" : "upload", seconds(programNs),
                    pausedMs / 1000.0, perFileMs, verdict(perFileMs < PerFileTargetMs));
    }

    const long rss = peakRssKb();
    std::printf("\nPeak RSS: %.1f MB  %s\n", rss / 1024.0, verdict(rss < RssTargetKb));
    return failures == 0 ? 0 : 1;
}
