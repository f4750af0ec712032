/*
 * Asks, after the device could not be opened, whether to bootstrap an ORV1600 or give up. Both
 * buttons accept the dialog, so its result is the same either way; the caller tells them apart by
 * the cancelled flag. Keys reach the buttons only as fresh presses, and each showing centres the
 * dialog on its owner.
 */
#include "deviceselectordialog.h"

#include "freshkeypresses.h"
#include "windowowner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DeviceSelectorDialog::DeviceSelectorDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Device Select"));

    auto *modelButton = new QPushButton(tr("ORV1600"));
    auto *cancelButton = new QPushButton(tr("Cancel"));

    auto *layout = new QVBoxLayout;
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(modelButton);
    buttons->addWidget(cancelButton);

    auto *label = new QLabel(tr("Unable to open device. If the device is not connected to the PC, "
                                "please connect the device and restart this application. If you want "
                                "to bootstrap your device, please select your device type below."));
    label->setWordWrap(true);

    layout->addWidget(label);
    layout->addLayout(buttons);
    setLayout(layout);

    connect(modelButton, &QPushButton::clicked, this, &DeviceSelectorDialog::isORV1600);
    connect(cancelButton, &QPushButton::clicked, this, &DeviceSelectorDialog::cancelPressed);
    // Both buttons go on, and Cancel ends the program: each takes a press of
    // its own, not a key still down from the panel.
    FreshKeyPresses::install();
}

void DeviceSelectorDialog::isORV1600()
{
    accept();
}

void DeviceSelectorDialog::cancelPressed()
{
    // Set before accept() so that the flag is already true when the dialog's caller reads it.
    cancelled = true;
    accept();
}

void DeviceSelectorDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    centreOnOwner(*this);
}
