/*
 * Tests two dialogs. For the device selector it checks the title, the label's text, the button
 * layout, and what each way of answering yields in exec's result and in the cancelled flag. For
 * the busy TSProgressDialog it checks that there are no buttons and the bar is indeterminate, that
 * the width follows the label, and that neither Escape nor the window control dismisses it. A
 * DialogAnswerer created before each selector's exec supplies the chosen answer while the dialog
 * runs.
 */
#include "testsupport.h"

#include "deviceselectordialog.h"
#include "dialoganswerer.h"
#include "tsprogressdialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace testsupport;

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void selectorLooksAsAsked();
    void selectorAnswers_data();
    void selectorAnswers();
    void busyDialogHasNoButtonAndNoProgress();
    void busyDialogWidthFollowsItsLabel_data();
    void busyDialogWidthFollowsItsLabel();
    void busyDialogCannotBeDismissedByTheOperator_data();
    void busyDialogCannotBeDismissedByTheOperator();
};

void TestDialogs::selectorLooksAsAsked()
{
    DeviceSelectorDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString("Device Select"));
    // A new selector starts with cancelled false.
    QVERIFY(!dialog.cancelled);
    const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 2);
    auto *label = dialog.findChild<QLabel *>();
    QVERIFY(label);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->text(), QString("Unable to open device. If the device is not connected to the PC, please "
                                    "connect the device and restart this application. If you want to bootstrap "
                                    "your device, please select your device type below."));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The order findChildren returns is not relied on: the model button is picked by its text, and
    // the other one is taken as Cancel.
    QPushButton *model = buttons[0]->text() == "ORV1600" ? buttons[0] : buttons[1];
    QPushButton *cancel = model == buttons[0] ? buttons[1] : buttons[0];
    QCOMPARE(model->text(), QString("ORV1600"));
    QCOMPARE(cancel->text(), QString("Cancel"));
    // The model button sits left of Cancel, and both sit below the label.
    QVERIFY(model->geometry().right() < cancel->geometry().left());
    QVERIFY(label->geometry().bottom() < model->geometry().top());
}

Q_DECLARE_METATYPE(DialogAnswerer::Answer)

void TestDialogs::selectorAnswers_data()
{
    QTest::addColumn<DialogAnswerer::Answer>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("model button") << DialogAnswerer::Answer::Accept << int(QDialog::Accepted) << false;
    // The Cancel button ends exec with Accepted and sets cancelled, so callers tell it from the
    // model button by the flag; Escape and the window control reject and leave the flag false.
    QTest::newRow("Cancel") << DialogAnswerer::Answer::Cancel << int(QDialog::Accepted) << true;
    QTest::newRow("Escape") << DialogAnswerer::Answer::Escape << int(QDialog::Rejected) << false;
    QTest::newRow("Enter on the model button") << DialogAnswerer::Answer::Enter << int(QDialog::Accepted) << false;
    QTest::newRow("Space on the model button") << DialogAnswerer::Answer::Space << int(QDialog::Accepted) << false;
    QTest::newRow("window control") << DialogAnswerer::Answer::WindowControl << int(QDialog::Rejected) << false;
}

void TestDialogs::selectorAnswers()
{
    DialogAnswerer answerer;
    QFETCH(DialogAnswerer::Answer, answer);
    // The answer is set before the dialog is created and run, so the answerer has it when exec
    // starts.
    answerer.selectorAnswer = answer;
    DeviceSelectorDialog dialog;
    // If no answer arrives, this timer ends exec with -1 after five seconds, so the result
    // comparison fails instead of the test hanging.
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(-1); });
    const int result = dialog.exec();
    QTEST(result, "result");
    QTEST(dialog.cancelled, "cancelled");
}

void TestDialogs::busyDialogHasNoButtonAndNoProgress()
{
    TSProgressDialog dialog(checkBusyLabel);
    QCOMPARE(dialog.windowTitle(), QString("Please Wait"));
    QVERIFY(dialog.isModal());
    // A minimum and maximum of 0 make the bar a busy indicator with no progress value.
    QCOMPARE(dialog.minimum(), 0);
    QCOMPARE(dialog.maximum(), 0);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.findChildren<QAbstractButton *>().isEmpty());
    QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
    auto *bar = dialog.findChild<QProgressBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->maximum(), 0);
    QCOMPARE(dialog.labelText(), checkBusyLabel);
    // In Windows' style, the groove fills the bar: the indicator is centred.
    QStyleOptionProgressBar option;
    option.initFrom(bar);
    option.textVisible = bar->isTextVisible();
    option.textAlignment = bar->alignment();
    const std::unique_ptr<QStyle> windows(QStyleFactory::create("Windows"));
    // The groove rectangle is compared with the whole bar rectangle.
    QCOMPARE(windows->subElementRect(QStyle::SE_ProgressBarGroove, &option, bar), bar->rect());
}

void TestDialogs::busyDialogWidthFollowsItsLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("check") << checkBusyLabel;
    QTest::newRow("update") << updateBusyLabel;
    QTest::newRow("restore") << restoreBusyLabel;
    // A short label checks that the width still follows the label and is not held at a fixed
    // minimum.
    QTest::newRow("short") << "Wait";
}

void TestDialogs::busyDialogWidthFollowsItsLabel()
{
    QFETCH(QString, label);
    TSProgressDialog dialog(label);
    const QFontMetrics metrics(dialog.font());
    // Before being shown, the width is the label's advance plus 100 and the height is one line of
    // the dialog's font.
    QCOMPARE(dialog.width(), metrics.horizontalAdvance(label) + 100);
    QCOMPARE(dialog.height(), metrics.height());
    // Shown, the toolkit makes room for the label and the indicator.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *text = dialog.findChild<QLabel *>();
    // After showing, only lower bounds hold, because the layout may grow the dialog.
    QVERIFY(dialog.width() >= metrics.horizontalAdvance(label) + 100);
    QVERIFY(text->height() >= text->sizeHint().height());
}

void TestDialogs::busyDialogCannotBeDismissedByTheOperator_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("window control") << false;
}

void TestDialogs::busyDialogCannotBeDismissedByTheOperator()
{
    QFETCH(bool, escape);
    TSProgressDialog dialog("Updating Device");
    // The spy proves that no canceled signal is emitted, not only that the dialog stays up.
    QSignalSpy cancelled(&dialog, &QProgressDialog::canceled);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (escape)
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        closeByWindowControl(dialog);
    // The short wait lets any close or key handling run before visibility is checked.
    QTest::qWait(20);
    QVERIFY(dialog.isVisible());
    QCOMPARE(cancelled.count(), 0);
    // The flow that showed it can still take it away.
    dialog.hide();
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
