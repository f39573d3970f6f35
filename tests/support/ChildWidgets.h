#pragma once

// Named children of a dialog under test, failing the test when one is missing.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLatin1String>
#include <QPushButton>
#include <QWidget>

inline QLabel *label(QWidget &owner, const char *name)
{
    auto *found = owner.findChild<QLabel *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline QPushButton *button(QWidget &owner, const char *name)
{
    auto *found = owner.findChild<QPushButton *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}
