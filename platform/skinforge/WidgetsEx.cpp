/*
 * Each constructor only forwards its parent, and for the menu also its title, to its Qt base
 * class; no subclass adds any behaviour of its own.
 */
#include "WidgetsEx.h"

QMenuEx::QMenuEx(QWidget* parent) : QMenu(parent) {}

QMenuEx::QMenuEx(const QString& strTitle, QWidget* parent) : QMenu(strTitle, parent) {}

QLineEditEx::QLineEditEx(QWidget* parent) : QLineEdit(parent) {}

QComboBoxEx::QComboBoxEx(QWidget* parent) : QComboBox(parent) {}

QCheckBoxEx::QCheckBoxEx(QWidget* parent) : QCheckBox(parent) {}

QRadioButtonEx::QRadioButtonEx(QWidget* parent) : QRadioButton(parent) {}

QDoubleSpinBoxEx::QDoubleSpinBoxEx(QWidget* parent) : QDoubleSpinBox(parent) {}
