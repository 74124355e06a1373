// Accessible names: captions, label buddies, group titles, repeated captions with their line.
#include "ui/TAccessibleNames.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Two lines of a display tool: each an edit with its label and the same two buttons, plus a
// group box holding one text box, a labelled spin box and a button with a shortcut.
struct TForm
{
    QWidget window;
    QLineEdit *edit1 = nullptr, *edit2 = nullptr;
    QPushButton *fixed1 = nullptr, *fixed2 = nullptr, *colour1 = nullptr, *colour2 = nullptr;
    QPushButton *send = nullptr, *search = nullptr, *preset = nullptr;
    QPlainTextEdit *log = nullptr;
    QSpinBox *days = nullptr;
    QComboBox *combo = nullptr;
    QLineEdit *command2 = nullptr;

    TForm()
    {
        auto *layout = new QVBoxLayout(&window);
        auto line = [&](const char *caption, QLineEdit **edit, QPushButton **fixed,
                        QPushButton **colour) {
            auto *panel = new QWidget(&window);
            auto *rowLayout = new QVBoxLayout(panel);
            auto *label = new QLabel(S(caption) + S("："), panel);
            *edit = new QLineEdit(panel);
            label->setBuddy(*edit);
            *fixed = new QPushButton(S("固定显示"), panel);
            *colour = new QPushButton(S("设置颜色"), panel);
            for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(*edit),
                               static_cast<QWidget *>(*fixed), static_cast<QWidget *>(*colour)})
                rowLayout->addWidget(w);
            layout->addWidget(panel);
            TAccessibleNames::SetLine(panel, S(caption));
        };
        line("第一行", &edit1, &fixed1, &colour1);
        line("第二行", &edit2, &fixed2, &colour2);
        auto *group = new QGroupBox(S("信息"), &window);
        auto *groupLayout = new QVBoxLayout(group);
        log = new QPlainTextEdit(group);
        days = new QSpinBox(group);
        auto *daysLabel = new QLabel(S("有效期提醒"), group);
        daysLabel->setBuddy(days);
        send = new QPushButton(S("发&送"), group);
        for (QWidget *w : {static_cast<QWidget *>(log), static_cast<QWidget *>(daysLabel),
                           static_cast<QWidget *>(days), static_cast<QWidget *>(send)})
            groupLayout->addWidget(w);
        layout->addWidget(group);
        // Two unlabelled controls in one group: the title would not say which is meant.
        auto *command = new QGroupBox(S("指令"), &window);
        auto *commandLayout = new QVBoxLayout(command);
        command2 = new QLineEdit(command);
        combo = new QComboBox(command);
        commandLayout->addWidget(command2);
        commandLayout->addWidget(combo);
        layout->addWidget(command);
        search = new QPushButton(S("查找"), &window);
        preset = new QPushButton(S("关闭"), &window);
        preset->setAccessibleName(S("退出"));
        layout->addWidget(search);
        layout->addWidget(preset);
        TAccessibleNames::Apply(&window);
    }
};

TEST(TAccessibleNames, NamesFollowCaptionsLabelsGroupsAndLines)
{
    TForm form;
    const struct
    {
        QWidget *widget;
        const char *name;
    } cases[] = {
        {form.fixed1, "第一行 固定显示"}, // repeated caption: its line in front
        {form.fixed2, "第二行 固定显示"},
        {form.colour2, "第二行 设置颜色"},
        {form.edit1, "第一行"},           // an edit takes its label's caption, colon dropped
        {form.edit2, "第二行"},
        {form.days, "有效期提醒"},
        {form.log, "信息"},               // the only text box of its group: the group's title
        {form.send, "发送"},              // shortcut marker dropped
        {form.search, "查找"},
        {form.preset, "退出"},            // a name set beforehand is kept
        {form.combo, ""},
        {form.command2, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.widget->accessibleName(), S(c.name)) << c.name;
    EXPECT_TRUE(TAccessibleNames::Duplicates(&form.window).isEmpty());
}

TEST(TAccessibleNames, RepeatedCaptionOutsideALineStaysAndIsReported)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QPushButton(S("设置"), &window));
    layout->addWidget(new QPushButton(S("设置"), &window));
    TAccessibleNames::Apply(&window);
    EXPECT_EQ(TAccessibleNames::Duplicates(&window), QStringList{S("设置")});
}

} // namespace
