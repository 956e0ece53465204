#include "LabelFields.h"

#include <gtest/gtest.h>

using report::LabelFields;

namespace {

LabelFields sample()
{
    LabelFields f;
    f.setVariable(QStringLiteral("VNAME"), QStringLiteral("Kiosk Am Markt      "));
    f.setVariable(QStringLiteral("gewicht"), QStringLiteral("1.25 kg"));
    f.setArtpRecord({{QStringLiteral("finr"), QStringLiteral("  4711    ")}});
    return f;
}

} // namespace

TEST(LabelFields, ExpandsPlaceholders)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"{VNAME}|", "Kiosk Am Markt      |"},
        {"{VNAME:trim}|", "Kiosk Am Markt|"},
        {"[{ARTP.FINR}]", "[  4711    ]"},
        {"[{artp.finr : trim}]", "[4711]"},
        {"{Gewicht} / {GEWICHT}", "1.25 kg / 1.25 kg"},
        {"{VTOUR}", ""},                       // never set
        {"{{VNAME}} }}", "{VNAME} }"},
        {"Größe: {VNAME:trim}", "Größe: Kiosk Am Markt"},
    };
    const LabelFields f = sample();
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QString reason;
        ASSERT_TRUE(LabelFields::check(text, &reason)) << c.text << ": " << reason.toStdString();
        EXPECT_EQ(f.expand(text).toStdString(), c.expected) << c.text;
    }
}

TEST(LabelFields, FieldMissingFromArtpIsEmptyAndNamed)
{
    QStringList missing;
    EXPECT_EQ(sample().expand(QStringLiteral("<{ARTP.NAME}{ARTP.FINR:trim}{ARTP.NAME}>"), &missing),
              QStringLiteral("<4711>"));
    EXPECT_EQ(missing, QStringList{QStringLiteral("NAME")});
}

TEST(LabelFields, RefusesMalformedPlaceholders)
{
    for (const char* text : {"{VNAMEN}", "{VNAME", "VNAME}", "{VNAME:upper}", "{ARTP.}", "{ARTP.NAME.X}", "{}",
                             "{ARTP.FIELDNAME11}"}) {
        QString reason;
        EXPECT_FALSE(LabelFields::check(QString::fromUtf8(text), &reason)) << text;
        EXPECT_FALSE(reason.isEmpty()) << text;
    }
}

TEST(LabelFields, KnowsWhetherArtpIsNeeded)
{
    EXPECT_TRUE(LabelFields::usesArtp(QStringLiteral("Nr. {ARTP.FINR:trim}")));
    EXPECT_FALSE(LabelFields::usesArtp(QStringLiteral("{VNAME} {{ARTP.FINR}}")));
}
