// The conventions every program shares: the command line of the window programs, the stop
// signals, and the data folder.
#include "infra/TDataFolder.h"
#include "infra/TProgramCommandLine.h"
#include "infra/TStopSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

// The last two texts name and describe the one argument this program accepts besides its options.
const TProgramCommandLine kCamdemo{QStringLiteral("camdemo"), QStringLiteral("9.8.7"),
                                   QStringLiteral("Camera tool."), QStringLiteral("ADDRESS"),
                                   QStringLiteral("Camera address.")};
// Empty argument texts mean that the program takes options only, so an address on its command line
// is an error.
const TProgramCommandLine kLedconf{QStringLiteral("ledconf"), QStringLiteral("9.8.7"),
                                   QStringLiteral("Device tool."), {}, {}};

// Sets an environment variable for the life of the object (unset: nullopt), then restores it.
class TScopedEnv
{
public:
    // qgetenv gives an empty array both for an unset and for an empty variable, so whether it was
    // set is recorded separately. Both are read in the initialiser list, before the body changes
    // the variable.
    TScopedEnv(const char *name, std::optional<QString> value) : m_name(name), m_old(qgetenv(name)),
                                                                 m_had(qEnvironmentVariableIsSet(name))
    {
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~TScopedEnv()
    {
        // Puts back the exact earlier state: an empty variable becomes empty again and an unset
        // one is removed.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is not copied; the name has to stay valid until the destructor has run.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(TProgramCommandLine, HelpVersionAndBadInputAsTheConventionsSay)
{
    struct TCase
    {
        const TProgramCommandLine *program;
        // The first entry is the program's own name, as in argv.
        QStringList args;
        // -1 means that the program should go on and start, 0 that help or version was asked for,
        // and 2 that the command line is wrong.
        int status;
        QString argument;
        QString outStart; // what stdout begins with (empty: nothing on stdout)
        QString errStart; // what stderr begins with (empty: nothing on stderr)
        // The default lets rows that do not concern the language leave this field out.
        QString lang = {};
    };
    const auto S = [](const char *t) { return QString::fromUtf8(t); };
    // The rows for the second program show what changes without an argument: the usage line loses
    // "[ADDRESS]" and an address is refused. "--lang=ZH" also shows that the language is accepted
    // in capitals and handed on in lower case.
    const TCase cases[] = {
        {&kCamdemo, {S("camdemo")}, -1, {}, {}, {}},
        {&kCamdemo, {S("camdemo"), S("192.168.1.9")}, -1, S("192.168.1.9"), {}, {}},
        {&kCamdemo, {S("camdemo"), S("--help")}, 0, {}, S("Usage: camdemo [options] [ADDRESS]"), {}},
        {&kCamdemo, {S("camdemo"), S("-h")}, 0, {}, S("Usage: camdemo"), {}},
        {&kCamdemo, {S("camdemo"), S("--version")}, 0, {}, S("camdemo 9.8.7\n"), {}},
        {&kCamdemo, {S("camdemo"), S("-v")}, 0, {}, S("camdemo 9.8.7\n"), {}},
        // The address argument is never taken for an option, and an option never for it.
        {&kCamdemo, {S("camdemo"), S("--help"), S("10.0.0.1")}, 0, {}, S("Usage: camdemo"), {}},
        {&kCamdemo, {S("camdemo"), S("--version"), S("--version")}, 2, {}, {}, S("camdemo: give --help or --version once")},
        {&kCamdemo, {S("camdemo"), S("-v"), S("--help")}, 2, {}, {}, S("camdemo: give --help or --version once")},
        {&kCamdemo, {S("camdemo"), S("--frobnicate")}, 2, {}, {}, S("camdemo: Unknown option 'frobnicate'")},
        {&kCamdemo, {S("camdemo"), S("1.1.1.1"), S("2.2.2.2")}, 2, {}, {}, S("camdemo: unexpected argument '2.2.2.2'")},
        // QApplication's own options stay usable.
        {&kCamdemo, {S("camdemo"), S("-platform"), S("offscreen"), S("10.0.0.1")}, -1, S("10.0.0.1"), {}, {}},
        {&kLedconf, {S("ledconf"), S("-platform"), S("offscreen")}, -1, {}, {}, {}},
        {&kLedconf, {S("ledconf"), S("10.0.0.1")}, 2, {}, {}, S("ledconf: unexpected argument '10.0.0.1'")},
        {&kLedconf, {S("ledconf"), S("--help")}, 0, {}, S("Usage: ledconf [options]\n"), {}},
        {&kLedconf, {S("ledconf"), S("-platform")}, 2, {}, {}, S("ledconf: Missing value after '-platform'")},
        // The interface language, in either spelling, before or after the address.
        {&kLedconf, {S("ledconf"), S("--lang"), S("en")}, -1, {}, {}, {}, S("en")},
        {&kLedconf, {S("ledconf"), S("--lang=ZH")}, -1, {}, {}, {}, S("zh")},
        {&kCamdemo, {S("camdemo"), S("10.0.0.1"), S("--lang"), S("en")}, -1, S("10.0.0.1"), {}, {}, S("en")},
        {&kCamdemo, {S("camdemo"), S("--lang"), S("fr")}, 2, {}, {}, S("camdemo: --lang takes zh or en, not 'fr'")},
        {&kCamdemo, {S("camdemo"), S("--lang")}, 2, {}, {}, S("camdemo: Missing value after '--lang'")},
        {&kLedconf, {S("ledconf"), S("--lang=en"), S("--lang=zh")}, 2, {}, {}, S("ledconf: give --lang once")},
    };
    for (const TCase &c : cases) {
        // Parse returns its texts and status instead of printing and exiting, which lets all cases
        // run in one process.
        const auto r = c.program->Parse(c.args);
        const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.argument, c.argument) << what;
        EXPECT_EQ(r.lang, c.lang) << what;
        // Empty needs its own check, because startsWith with an empty string is true for any
        // output.
        if (c.outStart.isEmpty())
            EXPECT_TRUE(r.out.isEmpty()) << what << ": " << r.out.toStdString();
        else
            EXPECT_TRUE(r.out.startsWith(c.outStart)) << what << ": " << r.out.toStdString();
        if (c.errStart.isEmpty()) {
            EXPECT_TRUE(r.err.isEmpty()) << what << ": " << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.err.startsWith(c.errStart)) << what << ": " << r.err.toStdString();
            // One line saying what is wrong, then the usage.
            EXPECT_TRUE(r.err.section(QLatin1Char('\n'), 1, 1).startsWith(QStringLiteral("Usage: ")))
                << what << ": " << r.err.toStdString();
        }
    }
}

TEST(TStopSignals, EachSignalArrivesOnTheEventLoopInsteadOfEndingTheProcess)
{
    // Declared outside the block, so the list outlives the object whose slot writes to it and can
    // be compared afterwards.
    QList<int> received;
    {
        // Must exist before the first raise: under their default action these signals would end
        // the test program.
        TStopSignals signalsHere;
        QObject::connect(&signalsHere, &TStopSignals::Received, &signalsHere,
                         [&received](int n) { received << n; });
        // All three are raised before the event loop runs, so they have to be held until then and
        // delivered one by one in the same order.
        for (const int n : {SIGTERM, SIGINT, SIGHUP})
            ASSERT_EQ(::raise(n), 0);
        QElapsedTimer waited;
        // The time limit turns a lost signal into a failed comparison below instead of a test that
        // hangs: the loop ends at the third signal or after ten seconds.
        waited.start();
        while (received.size() < 3 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    EXPECT_EQ(received, (QList<int>{SIGTERM, SIGINT, SIGHUP}));
    EXPECT_EQ(TStopSignals::Name(SIGHUP), QStringLiteral("SIGHUP"));
    // After the object: the earlier handlers are back.
    struct sigaction now{};
    ::sigaction(SIGTERM, nullptr, &now);
    // Passing no new action makes sigaction only report the current one. The check relies on
    // SIGTERM having had its default action before the object was made.
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(TDataFolder, TheVariableThenTheSettingThenThePerUserFolderNeverBesideTheProgram)
{
    QTemporaryDir dir;
    // Settings and per-user data are both directed into the temporary folder, so the test does not
    // depend on the user's own files.
    TScopedEnv config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")));
    TScopedEnv data("XDG_DATA_HOME", dir.filePath(QStringLiteral("share")));
    // These names belong to the whole process, and the per-user path is built from them, so they
    // are saved here and put back at the end for other tests.
    const QString oldName = QCoreApplication::applicationName();
    const QString oldOrg = QCoreApplication::organizationName();
    QCoreApplication::setApplicationName(QStringLiteral("kqtestprog"));
    QCoreApplication::setOrganizationName(QStringLiteral("ledconf"));
    {
        TScopedEnv none("KQ_DATA_DIR", std::nullopt);
        // The per-user path is the data home, then the organisation, then the application:
        // share/ledconf/kqtestprog. It applies only while neither the variable nor the setting is
        // present.
        EXPECT_EQ(TDataFolder::Base(), dir.filePath(QStringLiteral("share/ledconf/kqtestprog")));
        EXPECT_EQ(TDataFolder::Origin(), QStringLiteral("per-user data folder"));
        EXPECT_NE(TDataFolder::Base(), QCoreApplication::applicationDirPath());
        {
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ledconf"),
                               QStringLiteral("kqtestprog"));
            // The inner block ends the life of this QSettings object, and its destructor writes
            // out the value before the folder is asked for again.
            settings.setValue(QStringLiteral("DataFolder"), dir.filePath(QStringLiteral("chosen")));
        }
        EXPECT_EQ(TDataFolder::Base(), dir.filePath(QStringLiteral("chosen")));
        EXPECT_EQ(TDataFolder::Origin(), QStringLiteral("setting DataFolder"));
        // The setting is still stored at this point, so the result shows that the variable wins
        // over it. At the end of the block this object goes first and returns the variable to
        // unset, then the outer one restores the original state.
        TScopedEnv named("KQ_DATA_DIR", dir.filePath(QStringLiteral("fromenv")));
        EXPECT_EQ(TDataFolder::Base(), dir.filePath(QStringLiteral("fromenv")));
        EXPECT_EQ(TDataFolder::Origin(), QStringLiteral("KQ_DATA_DIR"));
        // An empty message means that the folder can be used. The test does not create "fromenv"
        // itself, so its existence on the next line shows that it is made on demand.
        EXPECT_TRUE(TDataFolder::CheckAtStart(QStringLiteral("x")).isEmpty());
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("fromenv"))).exists());
    }
    QCoreApplication::setApplicationName(oldName);
    QCoreApplication::setOrganizationName(oldOrg);
}

TEST(TDataFolder, AFolderThatCannotBeUsedGivesOneLineSayingWhatIsNotSaved)
{
    QTemporaryDir dir;
    // A plain file stands where a folder is wanted. It blocks its own path and any path below it,
    // which gives the two different reasons in the table.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct TCase
    {
        QString folder;
        const char *reason;
    };
    const TCase cases[] = {
        {dir.filePath(QStringLiteral("plain")), "it is not a folder"},
        {dir.filePath(QStringLiteral("plain/below")), "it cannot be made"},
    };
    for (const TCase &c : cases) {
        TScopedEnv named("KQ_DATA_DIR", c.folder);
        // The caller says what will be lost, and that text closes the message after "; ". Before
        // it come the folder, the source of the choice in brackets and the reason.
        const QString message = TDataFolder::CheckAtStart(QStringLiteral("log files are not saved"));
        EXPECT_TRUE(message.contains(c.folder)) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("(KQ_DATA_DIR)"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.reason))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("; log files are not saved"))) << message.toStdString();
        // The message has to fit on one line, without even a line break at its end.
        EXPECT_FALSE(message.contains(QLatin1Char('\n')));
    }
}
