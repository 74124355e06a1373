/*
 * Checks that camera logins stored by address come back for that address alone, and that an
 * address with nothing stored gets the default login. The first test writes through one object,
 * reads the same path back through new ones, then looks at the permission bits of the file itself.
 * Both tests work in a temporary folder of their own.
 */
#include "camdemo/TCameraSecrets.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(TCameraSecrets, EachCameraKeepsItsOwnLoginInAPrivateFile)
{
    QTemporaryDir dir;
    // The "sub" folder does not exist yet, so Store has to create it.
    const QString file = dir.path() + QStringLiteral("/sub/camdemo.ini");
    TCameraSecrets secrets(file);
    const TCameraSecrets::TLogin defaults = secrets.Load(QStringLiteral("10.0.0.1"));
    EXPECT_EQ(defaults.user, QStringLiteral("admin"));
    EXPECT_EQ(defaults.password, QStringLiteral("vetra"));
    EXPECT_EQ(defaults.userPassword, QStringLiteral("860294713"));

    ASSERT_TRUE(secrets.Store(QStringLiteral("10.0.0.1"), {QStringLiteral("u1"), QStringLiteral("p1"), QStringLiteral("k1")}));
    ASSERT_TRUE(secrets.Store(QStringLiteral("10.0.0.2"), {QStringLiteral("u2"), QStringLiteral("p2"), QStringLiteral("k2")}));
    const TCameraSecrets::TLogin one = TCameraSecrets(file).Load(QStringLiteral("10.0.0.1"));
    // Spaces around the address must not matter to the lookup.
    const TCameraSecrets::TLogin two = TCameraSecrets(file).Load(QStringLiteral(" 10.0.0.2 "));
    EXPECT_EQ(one.password, QStringLiteral("p1"));
    EXPECT_EQ(one.userPassword, QStringLiteral("k1"));
    EXPECT_EQ(two.user, QStringLiteral("u2"));
    EXPECT_EQ(two.userPassword, QStringLiteral("k2"));
    EXPECT_EQ(TCameraSecrets(file).Load(QStringLiteral("10.0.0.3")).password, QStringLiteral("vetra"));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(TCameraSecrets, OddAddressesStayInTheirOwnGroup)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/camdemo.ini");
    TCameraSecrets secrets(file);
    // Written raw, the line break and "[x" could open a section x in an ini file, and this login
    // would then turn up under the address "x".
    ASSERT_TRUE(secrets.Store(QStringLiteral("a/b]\n[x"), {QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("k")}));
    EXPECT_EQ(secrets.Load(QStringLiteral("a/b]\n[x")).password, QStringLiteral("p"));
    EXPECT_EQ(secrets.Load(QStringLiteral("x")).password, QStringLiteral("vetra"));
}
