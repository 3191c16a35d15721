// The job's JSON record (--log-json), read back as a script would: one
// object a line, one for every file whatever became of it, and one for the
// end of the job whichever way it ended.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <vector>

#include "platform/exitcode.h"
#include "support/jsonlines.h"
#include "support/jobfixture.h"
#include "support/paramnames.h"
#include "support/qtprint.h"

// Failures name the values as JSON text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QJsonValue &value, std::ostream *os)
{
    *os << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}
QT_END_NAMESPACE

namespace {

// Every key of each kind of record, in the order --help lists them.
const QStringList FileKeys
    = {"record",  "time",  "site",    "server",   "direction",    "name",   "source",        "destination",
       "outcome", "bytes", "seconds", "attempts", "verification", "delete", "sourceDeleted", "error"};
const QStringList EndKeys = {"record",    "time",   "started", "site",  "server",  "exitCode",
                             "delivered", "failed", "skipped", "bytes", "seconds", "errors"};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class JsonRecordTest : public JobTest
{
protected:
    void SetUp() override
    {
        JobTest::SetUp();
        desktop.jsonLogPath = workDir.filePath(QStringLiteral("job.jsonl"));
        // An hour east of UTC: the record must say 08:41 for 09:41 here.
        desktop.fixedNow = QDateTime(QDate(2026, 12, 7), QTime(9, 41, 5), QTimeZone(3600));
    }

    // The lines of the record, each parsed back; a line that is not one
    // JSON object fails the test.
    QList<QJsonObject> records() const { return readJsonLines(desktop.jsonLogPath); }

    QString fill(QString text) const
    {
        return text.replace(QStringLiteral("@S"), server.address()).replace(QStringLiteral("@L"), localDir());
    }

    // Each key of the expected fields (JSON text with @S and @L) has its
    // value in the record.
    void expectFields(const QJsonObject &record, const char *fields) const
    {
        const QJsonObject expected = QJsonDocument::fromJson(fill(QString::fromUtf8(fields)).toUtf8()).object();
        ASSERT_FALSE(expected.isEmpty()) << "bad expectation: " << fields;
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(record.value(it.key()), QJsonValue(it.value())) << it.key().toStdString();
    }
};

// ---------------------------------------------------------------------------
// One record for every file, whatever became of it

struct RecordCase
{
    const char *name;
    const char *siteLines;
    std::vector<const char *> localFiles;
    std::vector<const char *> serverFiles;
    QStringList faults;
    int exitCode;
    // The fields each file record must hold, in the order of the files.
    std::vector<const char *> files;
    const char *end;
    qsizetype errors;
};

void PrintTo(const RecordCase &c, std::ostream *os)
{
    *os << c.name;
}

class FileRecords : public JsonRecordTest, public ::testing::WithParamInterface<RecordCase>
{};

TEST_P(FileRecords, OneLinePerFileAndOneAtTheEnd)
{
    const RecordCase &c = GetParam();
    startServer(c.faults);
    writeSettings(QString::fromUtf8(c.siteLines));
    for (const char *name : c.localFiles)
        writeLocal(QString::fromUtf8(name), name);
    for (const char *name : c.serverFiles)
        server.writeFile(QString::fromUtf8(name), name);
    // The record is appended to: what was there stays first.
    QFile earlier(desktop.jsonLogPath);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("{\"record\":\"earlier\"}\n");
    earlier.close();
    load();

    EXPECT_EQ(run([&] { form->Form_Activate(); }), c.exitCode);

    const QList<QJsonObject> lines = records();
    ASSERT_EQ(lines.size(), qsizetype(c.files.size()) + 2);
    EXPECT_EQ(lines.first().value("record"), QJsonValue("earlier"));
    for (qsizetype i = 0; i < qsizetype(c.files.size()); ++i) {
        SCOPED_TRACE("file record " + std::to_string(i));
        const QJsonObject &record = lines.at(i + 1);
        EXPECT_EQ(sorted(record.keys()), sorted(FileKeys));
        expectFields(record, R"({"record": "file", "time": "2026-12-07T08:41:05.000Z", "site": "site",
                                 "server": "@S"})");
        expectFields(record, c.files.at(size_t(i)));
        // A reason goes with every file that did not arrive, and only then.
        const bool delivered = record.value("outcome") == QJsonValue("delivered");
        EXPECT_EQ(record.value("error").isString(), !delivered);
        if (!delivered) {
            EXPECT_FALSE(record.value("error").toString().isEmpty());
        }
    }
    const QJsonObject &end = lines.last();
    EXPECT_EQ(sorted(end.keys()), sorted(EndKeys));
    expectFields(end, R"({"record": "end", "time": "2026-12-07T08:41:05.000Z",
                          "started": "2026-12-07T08:41:05.000Z", "site": "site", "server": "@S"})");
    expectFields(end, c.end);
    EXPECT_EQ(end.value("exitCode"), QJsonValue(c.exitCode)) << "the code the program ended with";
    EXPECT_EQ(end.value("errors").toArray().size(), c.errors);
    EXPECT_EQ(desktop.diagnostics.size(), c.errors) << "the errors are those on standard error";
}

// Seconds are the fake clock's: a file waits 0.1 s before its first
// attempt and 2 s between two attempts, and an upload 1 s before it closes.
// clang-format off
const RecordCase RecordCases[] = {
    {"upload_delivered_source_deleted", "prenos1=a.txt,,DEL\n", {"a.txt"}, {}, {}, ExitCode::Done,
     {R"({"direction": "upload", "name": "a.txt", "source": "@L/a.txt", "destination": "/a.txt",
          "outcome": "delivered", "bytes": 5, "seconds": 1.1, "attempts": 1, "verification": "size",
          "delete": true, "sourceDeleted": true, "error": null})"},
     R"({"delivered": 1, "failed": 0, "skipped": 0, "bytes": 5})", 0},
    {"downloads_delivered_source_kept", "prenos1=*.txt,DOWN\n", {}, {"bb.txt"}, {}, ExitCode::Done,
     {R"({"direction": "download", "name": "bb.txt", "source": "/bb.txt", "destination": "@L/bb.txt",
          "outcome": "delivered", "bytes": 6, "seconds": 0.1, "attempts": 1, "verification": "size",
          "delete": false, "sourceDeleted": false, "error": null})"},
     R"({"delivered": 1, "failed": 0, "skipped": 0, "bytes": 6})", 0},
    {"upload_failed_after_three_attempts", "prenos1=a.txt,,DEL\nprenos2=b.txt\n", {"a.txt", "b.txt"}, {},
     {"--refuse-stor", "3"}, ExitCode::FileFailed,
     {R"({"direction": "upload", "name": "a.txt", "outcome": "failed", "bytes": 0, "seconds": 4.1,
          "attempts": 3, "verification": null, "delete": true, "sourceDeleted": false,
          "error": "550 Refused by test."})"},
     R"({"delivered": 0, "failed": 1, "skipped": 0, "bytes": 0})", 1},
    {"listed_name_skipped_the_next_delivered", "prenos1=*,DOWN\n", {}, {"ok.bin"},
     {"--extra-entry", QString::fromLatin1(QByteArray("a\rb.bin").toHex())}, ExitCode::WorkedAround,
     {R"({"name": "ok.bin", "outcome": "delivered", "bytes": 6})",
      R"({"direction": "download", "name": "a\rb.bin", "source": "/a\rb.bin", "outcome": "skipped",
          "bytes": 0, "attempts": 0, "verification": null, "sourceDeleted": false})"},
     R"({"delivered": 1, "failed": 0, "skipped": 1, "bytes": 6})", 1},
    {"named_files_missing_skipped", "prenos1=gone.txt,DOWN,DEL\nprenos2=sub/missing.txt\n", {}, {}, {},
     ExitCode::WorkedAround,
     {R"({"direction": "download", "name": "gone.txt", "source": "/gone.txt", "destination": "@L/gone.txt",
          "outcome": "skipped", "attempts": 0, "delete": true, "error": "no such file on the server"})",
      R"({"direction": "upload", "name": "missing.txt", "source": "@L/sub/missing.txt",
          "destination": "/sub/missing.txt", "outcome": "skipped", "error": "no such local file"})"},
     R"({"delivered": 0, "failed": 0, "skipped": 2, "bytes": 0})", 2},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Outcomes, FileRecords, ::testing::ValuesIn(RecordCases), ByRowName());

// ---------------------------------------------------------------------------
// The end record, whichever way the job ends

struct EndCase
{
    const char *name;
    const char *siteLines;
    bool reachable;
    // The user presses "Zapri" in the pause after the transfers.
    bool closeAtTheEnd;
    int exitCode;
    const char *end;
};

void PrintTo(const EndCase &c, std::ostream *os)
{
    *os << c.name;
}

const QByteArray UrlPassword = "skrivno";

class EndRecord : public JsonRecordTest, public ::testing::WithParamInterface<EndCase>
{};

TEST_P(EndRecord, IsWrittenWithTheCodeTheProgramEndsWith)
{
    const EndCase &c = GetParam();
    startServer();
    writeLocal(QStringLiteral("a.txt"), "12345");
    if (c.reachable) {
        writeSettings(QString::fromUtf8(c.siteLines));
    } else {
        QFile ini(programDir.filePath(QStringLiteral("quelmo.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // A closed port, unless the row names its own server.
        const QString siteLines = QString::fromUtf8(c.siteLines);
        const QString url
            = siteLines.startsWith(QStringLiteral("FTPURL=")) ? QString() : QStringLiteral("FTPURL=127.0.0.1:1\n");
        ini.write(QStringLiteral("[PROGRAM]\nIZBRANO=site\n[site]\n%1localdir=%2/\n%3")
                      .arg(url, localDir(), siteLines)
                      .toUtf8());
    }
    desktop.failingPrograms = {QStringLiteral("no-such-program")};
    load();
    if (c.closeAtTheEnd) {
        desktop.onSleep = [this](int ms) {
            if (ms == 5000)
                form->Command3_Click();
        };
    }

    EXPECT_EQ(run([&] { form->Form_Activate(); }), c.exitCode);
    const QList<QJsonObject> lines = records();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last().value("record"), QJsonValue("end"));
    EXPECT_EQ(lines.last().value("exitCode"), QJsonValue(c.exitCode));
    expectFields(lines.last(), c.end);
    for (const QJsonObject &line : lines)
        EXPECT_FALSE(QJsonDocument(line).toJson().contains(UrlPassword)) << "a URL's password stays out of the record";
    // The pauses of the job are in its duration: at least the 5 s before
    // the follow-up programs.
    EXPECT_GE(lines.last().value("seconds").toDouble(), 5.0);
    EXPECT_EQ(run([&] { desktop.endProgram(0); }), 0) << "the hook ran once; a second end adds nothing";
    EXPECT_EQ(records().size(), lines.size());
}

// clang-format off
const EndCase EndCases[] = {
    {"url_credentials_masked", "FTPURL=ftp://jan:skrivno@127.0.0.1:1\nprenos1=a.txt\n", false, false,
     ExitCode::NotConnected, R"({"server": "ftp://***@127.0.0.1:1"})"},
    {"ran_through", "prenos1=a.txt\n", true, false, ExitCode::Done,
     R"({"delivered": 1, "bytes": 5, "errors": []})"},
    {"zapri_after_a_file", "prenos1=a.txt\n", true, true, ExitCode::Closed,
     R"({"delivered": 1, "bytes": 5, "errors": []})"},
    {"server_unreachable", "prenos1=a.txt\n", false, false, ExitCode::NotConnected,
     R"({"delivered": 0, "server": "127.0.0.1:1",
         "errors": ["InternetConnect error code: 12029 Message: A connection with the server could not be established"]})"},
    {"follow_up_program_not_started", "prenos1=a.txt\nrun1=no-such-program\n", true, false,
     ExitCode::ProgramNotStarted,
     R"({"delivered": 1, "errors": ["run1: cannot start no-such-program: cannot start"]})"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Ends, EndRecord, ::testing::ValuesIn(EndCases), ByRowName());

// ---------------------------------------------------------------------------
// A record that cannot be written

struct UnwritableCase
{
    const char *name;
    const char *siteLines;
    QStringList faults;
    int exitCode;
    qsizetype logEntries;
};

void PrintTo(const UnwritableCase &c, std::ostream *os)
{
    *os << c.name;
}

class UnwritableRecord : public JsonRecordTest, public ::testing::WithParamInterface<UnwritableCase>
{};

// A folder where the file should be: the files still move, the scheduler
// hears of it once, and a clean job says so in its exit code.
TEST_P(UnwritableRecord, SaidOnceAndTheWorseCodeWins)
{
    const UnwritableCase &c = GetParam();
    startServer(c.faults);
    writeSettings(QString::fromUtf8(c.siteLines));
    writeLocal(QStringLiteral("a.txt"), "a");
    writeLocal(QStringLiteral("b.txt"), "b");
    desktop.jsonLogPath = workDir.path();
    load();

    EXPECT_EQ(run([&] { form->Form_Activate(); }), c.exitCode);
    const QStringList problems = desktop.diagnostics.filter(QStringLiteral("JSON record"));
    ASSERT_EQ(problems.size(), 1) << desktop.diagnostics.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(
        problems.first().startsWith(QStringLiteral("quelmo: error: [site] %1: not written to the JSON record %2: ")
                                        .arg(server.address(), workDir.path())))
        << problems.first().toStdString();
    EXPECT_EQ(logLines().filter(QStringLiteral("----->")).size(), c.logEntries) << "VANTREL.log is kept as ever";
}

// clang-format off
const UnwritableCase UnwritableCases[] = {
    {"clean_job_ends_with_five", "prenos1=*.txt\n", {}, ExitCode::WorkedAround, 2},
    {"no_files_only_the_end_record", "prenos1=*.none\n", {}, ExitCode::WorkedAround, 0},
    {"failed_file_keeps_one", "prenos1=*.txt\n", {"--refuse-stor", "3"}, ExitCode::FileFailed, 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Folders, UnwritableRecord, ::testing::ValuesIn(UnwritableCases), ByRowName());

} // namespace
