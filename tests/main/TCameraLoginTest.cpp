// The camera login setting: defaults, what the operator stores through "相机登录设置", and the
// settings file readable by its owner only.
#include "main/TfrmCameraLogin.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// The result of stat is not checked, but st starts zeroed, so a missing file yields 0 and fails a
// comparison with 0600. The mask drops the file type bits: 0100600 becomes 0600.
mode_t ModeOf(const QString &path)
{
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

TEST(TCameraLogin, DefaultsUntilTheOperatorStoresALoginInAnOwnerOnlyFile)
{
    // The conf folder does not exist in the fresh directory, so the first Load finds no file, and
    // storing through the dialog has to create the folder as well.
    QTemporaryDir dir;
    const QString file = dir.filePath(S("conf/ledconf.ini"));
    TCameraLogin login = TCameraLogin::Load(file);
    EXPECT_EQ(login.user, S("admin"));
    EXPECT_EQ(login.password, S("vetra"));

    TfrmCameraLogin dialog(file);
    EXPECT_EQ(dialog.windowTitle(), S("相机登录设置"));
    // The fields are found by object name. Renaming one in the dialog makes findChild return null,
    // and the test then crashes instead of reporting a failure.
    auto *user = dialog.findChild<QLineEdit *>(S("edtUser"));
    auto *password = dialog.findChild<QLineEdit *>(S("edtPassword"));
    EXPECT_EQ(user->text(), S("admin"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(user->accessibleName(), S("用户名"));
    EXPECT_EQ(password->accessibleName(), S("密码"));
    // The blanks around the user name are dropped on storing, while the password keeps its inner
    // blank and its non-ASCII characters, as the Load below shows.
    user->setText(S(" operator "));
    password->setText(S("s3cret 密码"));
    // click() runs the connected slots before it returns, so the dialog needs neither show() nor
    // an event loop, and the result and the file can be checked at once.
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ModeOf(file), 0600u);
    login = TCameraLogin::Load(file);
    EXPECT_EQ(login.user, S("operator"));
    EXPECT_EQ(login.password, S("s3cret 密码"));

    // A file that others could read is narrowed when the login is stored again.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner |
                                                QFile::ReadGroup | QFile::ReadOther));
    login.password = S("other");
    ASSERT_TRUE(login.Save(file));
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(TCameraLogin::Load(file).password, S("other"));

    // Cancel keeps what is stored.
    TfrmCameraLogin again(file);
    again.findChild<QLineEdit *>(S("edtPassword"))->setText(S("typed"));
    again.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(TCameraLogin::Load(file).password, S("other"));
}

} // namespace
