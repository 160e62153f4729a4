#pragma once

#include "catalog/catalogoptions.h"
#include "catalog/fields.h"
#include "catalog/localeutil.h"

#include <QLocale>

#include <gtest/gtest.h>

// Pins the locale (and the catalog options) for one test, and restores them afterwards.
class LocaleTest : public ::testing::Test
{
protected:
    void SetUp() override { useLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override
    {
        vgc::catalogOptions() = vgc::CatalogOptions();
        vgc::ResetFieldNames();
        useLocale(QLocale::c());
    }
    static void useLocale(const QLocale &locale)
    {
        QLocale::setDefault(locale);
        vgc::ResetUserLocale();
    }
};
