// Thin subclasses of the Qt widgets the skinned windows use. They behave exactly as their Qt bases;
// the own class names give style sheets a type selector for the suite's widgets.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

class QMenuEx : public QMenu {
    Q_OBJECT
public:
    explicit QMenuEx(QWidget* parent = nullptr);
    explicit QMenuEx(const QString& strTitle, QWidget* parent = nullptr);
};

class QLineEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit QLineEditEx(QWidget* parent = nullptr);
};

class QComboBoxEx : public QComboBox {
    Q_OBJECT
public:
    explicit QComboBoxEx(QWidget* parent = nullptr);
};

class QCheckBoxEx : public QCheckBox {
    Q_OBJECT
public:
    explicit QCheckBoxEx(QWidget* parent = nullptr);
};

class QRadioButtonEx : public QRadioButton {
    Q_OBJECT
public:
    explicit QRadioButtonEx(QWidget* parent = nullptr);
};

class QDoubleSpinBoxEx : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit QDoubleSpinBoxEx(QWidget* parent = nullptr);
};
