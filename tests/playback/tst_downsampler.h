/*
 * Declares the down-sampler test slots and their row tables.
 */
#pragma once

#include <QObject>

class TestDownSampler : public QObject {
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
    void refusals_data();
    void refusals();
};
