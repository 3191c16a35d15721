// How fast cFTP moves one large file over loopback, next to curl against the
// same server in the same run, in active and in passive mode.
//
//   ftp_throughput [--tls CA_FILE] [--user USER] [--upload-dir DIR]
//                  PORT SERVER_ROOT FILE_NAME WORK_DIR
//
// SERVER_ROOT/FILE_NAME is the file to move; the server on 127.0.0.1:PORT
// serves SERVER_ROOT. Downloads land in WORK_DIR, uploads in SERVER_ROOT
// (or its folder DIR, for a server whose root is read-only). The user is
// "quelmo" unless given; the password is "zelkar" (vsftpd's anonymous user
// takes any). With --tls both clients use explicit TLS: cFTP trusting the
// authority of CA_FILE, curl with --ssl-reqd -k; the target is then 80 %.
// bench/run.sh sets all of this up. Exits 1 only when a transfer fails or
// its copy differs from the original: a fast but wrong transfer proves
// nothing. Being below target is a finding, not a failure.

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "ftp/cftp.h"
#include "platform/eventpump.h"

namespace {

constexpr double Target = 0.70;
constexpr double TlsTarget = 0.80;
constexpr int Rounds = 3;
// Every transfer ends well within this on loopback; a hung one must not
// keep the run alive.
constexpr int CurlLimitSeconds = 600;

struct Setup
{
    quint16 port = 0;
    QString caFile; // explicit TLS, trusting this authority
    QString user = QStringLiteral("quelmo");
    QString uploadDir; // "" or "up/"
    QString root;
    QString name;
    QString work;
    qint64 size = 0;
    QByteArray hash;
};

struct Result
{
    bool ok = false;
    qint64 ns = 0;      // wall time with any pause already taken out
    qint64 pauseNs = 0; // the upload's settle pause, as really slept
    int pauseAsked = 0; // the same, as cFTP asked for it
    qint64 syncNs = 0;  // curl's download: its copy's fsync, done after it
    qint64 events = 0;
    QString note;
};

double mbPerSecond(qint64 bytes, qint64 ns)
{
    return ns > 0 ? bytes / 1e6 / (ns / 1e9) : 0.0;
}

QByteArray sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// Checks a copy against the original and removes it, so that a large run
// never holds more than one copy on disk.
bool checkCopy(const Setup &s, const QString &path, Result &r)
{
    const qint64 size = QFile(path).size();
    const bool same = size == s.size && sha256(path) == s.hash;
    if (!same)
        r.note += QStringLiteral(" COPY DIFFERS (%1 bytes)").arg(size);
    QFile::remove(path);
    return same;
}

QString url(const Setup &s, const QString &name)
{
    return QStringLiteral("ftp://%1:zelkar@127.0.0.1:%2/%3").arg(s.user).arg(s.port).arg(name);
}

Result runCurl(const Setup &s, bool passive, bool download, const QString &target)
{
    // -q: no ~/.curlrc; --noproxy: the bytes must go to our loopback server
    // even when the environment names a proxy.
    QStringList args{QStringLiteral("-q"),
                     QStringLiteral("-s"),
                     QStringLiteral("-S"),
                     QStringLiteral("--noproxy"),
                     QStringLiteral("*"),
                     QStringLiteral("--max-time"),
                     QString::number(CurlLimitSeconds)};
    if (!passive)
        args << QStringLiteral("-P") << QStringLiteral("-");
    if (!s.caFile.isEmpty())
        args << QStringLiteral("--ssl-reqd") << QStringLiteral("-k");
    if (download)
        args << QStringLiteral("-o") << target << url(s, s.name);
    else
        args << QStringLiteral("-T") << s.root + QLatin1Char('/') + s.name << url(s, s.uploadDir + target);

    Result r;
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), args);
    const bool finished = curl.waitForFinished((CurlLimitSeconds + 10) * 1000);
    r.ns = clock.nsecsElapsed();
    if (!finished)
        curl.kill();
    r.ok = finished && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
    if (!r.ok)
        r.note = QStringLiteral(" curl failed (exit %1)").arg(curl.exitCode());
    // cFTP has its download on disk before it returns; curl leaves that to
    // the kernel. The same fsync on curl's copy shows what that costs.
    QFile copy(target);
    if (r.ok && download && copy.open(QIODevice::ReadOnly)) {
        clock.restart();
        if (::fsync(copy.handle()) == 0)
            r.syncNs = clock.nsecsElapsed();
    }
    return r;
}

Result runCftp(const Setup &s, bool passive, bool download, const QString &target)
{
    Result r;
    cFTP ftp;
    ftp.SetPacing(
        // The program's own cadence for Qt events during a transfer, as its
        // desktop pumps them: pumping on every block would measure
        // processEvents(), not the transfer.
        EventPump(),
        // The upload's pause is part of the program, not of its speed: it is
        // slept for real and measured, then taken out of the time.
        [&r](int ms) {
            QElapsedTimer slept;
            slept.start();
            QThread::msleep(static_cast<unsigned long>(ms));
            r.pauseAsked += ms;
            r.pauseNs += slept.nsecsElapsed();
        });
    ftp.SetTransferBinary();
    if (passive)
        ftp.SetModePassive();
    else
        ftp.SetModeActive();
    if (!s.caFile.isEmpty())
        ftp.SetSecurity(inet::Security::ExplicitTls, {s.caFile, {}});

    qint64 last = -1;
    qint64 lastTotal = -1;
    QObject::connect(&ftp, &cFTP::FileTransferProgress, [&](qint64 current, qint64 total) {
        ++r.events;
        last = current;
        lastTotal = total;
    });

    // Timed from connecting to hanging up, as curl is, so neither side gets
    // its login for free.
    QElapsedTimer timer;
    timer.start();
    r.ok = ftp.OpenConnection(QStringLiteral("127.0.0.1:%1").arg(s.port), s.user, QStringLiteral("zelkar"));
    if (r.ok) {
        QString local = download ? target : s.root + QLatin1Char('/') + s.name;
        QString remote = QLatin1Char('/') + (download ? s.name : s.uploadDir + target);
        r.ok = download ? ftp.FTPDownloadFile(local, remote) : ftp.FTPUploadFile(local, remote);
    }
    if (!r.ok)
        r.note = QStringLiteral(" cFTP failed: %1").arg(ftp.GetLastErrorMessage().simplified());
    ftp.CloseConnection();
    r.ns = timer.nsecsElapsed() - r.pauseNs;

    const qint64 expectedEvents = s.size / cFTP::TransferBlockBytes + 1;
    if (r.ok && (last != s.size || lastTotal != s.size || r.events != expectedEvents)) {
        r.ok = false;
        r.note += QStringLiteral(" progress ended at %1/%2 after %3 events, expected %4/%4 after %5")
                      .arg(last)
                      .arg(lastTotal)
                      .arg(r.events)
                      .arg(s.size)
                      .arg(expectedEvents);
    }
    return r;
}

void printRow(const Setup &s, const char *mode, const char *direction, const char *client, const Result &r)
{
    QString extra = r.note;
    if (r.events > 0)
        extra.prepend(QStringLiteral(" %1 progress events").arg(r.events));
    if (r.syncNs > 0)
        extra.prepend(QStringLiteral(" fsync of its copy would add %1 s;").arg(r.syncNs / 1e9, 0, 'f', 3));
    if (r.pauseAsked > 0)
        extra.prepend(QStringLiteral(" pause %1 ms asked, %2 ms slept, not counted;")
                          .arg(r.pauseAsked)
                          .arg(r.pauseNs / 1'000'000));
    std::printf("%-8s %-9s %-5s %9.1f %8.3f  %s\n", mode, direction, client, mbPerSecond(s.size, r.ns), r.ns / 1e9,
                qPrintable(extra.trimmed()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    Setup s;
    // Options first, each with its value.
    while (args.size() > 2 && args.at(1).startsWith(QLatin1String("--"))) {
        const QString option = args.takeAt(1);
        const QString value = args.takeAt(1);
        if (option == QLatin1String("--tls"))
            s.caFile = value;
        else if (option == QLatin1String("--user"))
            s.user = value;
        else if (option == QLatin1String("--upload-dir"))
            s.uploadDir = value.endsWith(QLatin1Char('/')) ? value : value + QLatin1Char('/');
        else
            args.clear();
    }
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: ftp_throughput [--tls CA_FILE] [--user USER] [--upload-dir DIR] PORT "
                             "SERVER_ROOT FILE_NAME WORK_DIR\n");
        return 2;
    }
    s.port = static_cast<quint16>(args.at(1).toUInt());
    s.root = args.at(2);
    s.name = args.at(3);
    s.work = args.at(4);
    const QString original = s.root + QLatin1Char('/') + s.name;
    s.size = QFile(original).size();
    s.hash = sha256(original);
    if (s.port == 0 || s.size <= 0 || s.hash.isEmpty()) {
        std::fprintf(stderr, "ftp_throughput: no port, or %s is missing or empty\n", qPrintable(original));
        return 2;
    }

    const bool tls = !s.caFile.isEmpty();
    const double goal = tls ? TlsTarget : Target;
    std::printf("%s: %lld bytes, server 127.0.0.1:%u%s; MB = 10^6 bytes; fastest of %d rounds\n\n", qPrintable(s.name),
                static_cast<long long>(s.size), s.port, tls ? ", explicit TLS (curl --ssl-reqd -k)" : "", Rounds);
    std::printf("%-8s %-9s %-5s %9s %8s\n", "mode", "direction", "tool", "MB/s", "seconds");

    bool allOk = true;
    QStringList ratios;
    for (const bool passive : {false, true}) {
        const char *mode = passive ? "passive" : "active";
        // Debian 12's curl (7.88) cannot do active-mode FTPS: it never starts
        // TLS on the data connection the server opens (curl issue #10666,
        // fixed in 8.0). There cFTP is timed alone.
        const int clients = tls && !passive ? 1 : 2;
        for (const bool download : {true, false}) {
            const char *direction = download ? "download" : "upload";
            const QString tag = QStringLiteral("%1-%2").arg(QLatin1String(mode), QLatin1String(direction));
            // The fastest of a few alternating rounds: the server and both
            // clients share the machine with whatever else runs, and a
            // neighbour can only ever make a round slower.
            Result byClient[2];
            QString times[2];
            for (int round = 0; round < Rounds; ++round) {
                for (int curl = 0; curl < clients; ++curl) {
                    const QString name = QStringLiteral("%1-%2.bin").arg(QLatin1String(curl ? "curl" : "cftp"), tag);
                    const QString target = download ? s.work + QLatin1Char('/') + name : name;
                    Result r = curl ? runCurl(s, passive, download, target) : runCftp(s, passive, download, target);
                    const QString copy = download ? target : s.root + QLatin1Char('/') + s.uploadDir + name;
                    if (r.ok)
                        r.ok = checkCopy(s, copy, r);
                    else
                        QFile::remove(copy);
                    times[curl] += QStringLiteral(" %1").arg(r.ns / 1e9, 0, 'f', 3);
                    Result &best = byClient[curl];
                    if (round == 0 || !r.ok || (best.ok && r.ns < best.ns))
                        best = r;
                }
            }
            for (int curl = 0; curl < clients; ++curl) {
                allOk = allOk && byClient[curl].ok;
                byClient[curl].note += QStringLiteral(" (rounds:%1 s)").arg(times[curl]);
                printRow(s, mode, direction, curl ? "curl" : "cFTP", byClient[curl]);
            }
            if (clients == 1)
                std::printf("%-8s %-9s curl  n/a: curl 7.88 cannot do active-mode FTPS\n", mode, direction);
            if (clients == 2 && byClient[0].ok && byClient[1].ok) {
                const double ratio = static_cast<double>(byClient[1].ns) / byClient[0].ns;
                QString line = QStringLiteral("%1 %2  cFTP/curl %3 %  %4")
                                   .arg(QLatin1String(mode), -8)
                                   .arg(QLatin1String(direction), -9)
                                   .arg(ratio * 100, 6, 'f', 1)
                                   .arg(QLatin1String(ratio >= goal ? "OK" : "BELOW TARGET"));
                if (byClient[1].syncNs > 0)
                    line += QStringLiteral(" (against curl + fsync: %1 %)")
                                .arg(100.0 * (byClient[1].ns + byClient[1].syncNs) / byClient[0].ns, 0, 'f', 1);
                ratios << line;
            }
        }
    }

    std::printf("\ntarget: cFTP at least %.0f %% of curl\n", goal * 100);
    for (const QString &line : ratios)
        std::printf("%s\n", qPrintable(line));

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak RSS of ftp_throughput: %.1f MiB\n", usage.ru_maxrss / 1024.0);
    if (!allOk)
        std::printf("A TRANSFER FAILED OR ITS COPY DIFFERS: the figures above are not valid.\n");
    return allOk ? 0 : 1;
}
