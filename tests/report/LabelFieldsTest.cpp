/*
 * Checks how label texts with placeholders are accepted or refused, expanded, and searched for
 * ARTP fields. Each text of the expansion table goes through the static check before expand sees
 * it, so the table also shows what check must accept. The refusal test covers the other side,
 * where check has to return false and give a reason as well.
 */
#include "report/LabelFields.h"

#include <gtest/gtest.h>

using report::LabelFields;

namespace {

// VNAME is 14 characters padded with blanks to 20, VBE is set but blank, and VTOUR is left unset,
// so that padding, trimming and defaults can be told apart.
LabelFields sample()
{
    LabelFields f;
    f.setVariable(QStringLiteral("VNAME"), QStringLiteral("Kiosk Am Markt      "));
    f.setVariable(QStringLiteral("gewicht"), QStringLiteral("1.25 kg"));
    f.setVariable(QStringLiteral("VBE"), QStringLiteral("   "));
    f.setVariable(QStringLiteral("VORT"), QStringLiteral("Köln-Süd"));
    f.setArtpRecord({{QStringLiteral("finr"), QStringLiteral("  4711    ")},
                     {QStringLiteral("strasse"), QStringLiteral("Große Straße 1")}});
    // The 59 seconds show that the time is cut, not rounded: 07:04 is expected, not 07:05.
    f.setMoment(QDateTime(QDate(2024, 3, 5), QTime(7, 4, 59)));
    return f;
}

} // namespace

// Placeholders and their options, applied left to right.
TEST(LabelFields, ExpandsPlaceholdersWithTheirOptions)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Both left and right keep the first characters of a value that is too long and differ only in
    // where they pad: VNAME with right=25 gets five blanks before its 20 characters, with right=5
    // it becomes Kiosk. A default replaces only an empty value, so the blank VBE needs trim first.
    const Case cases[] = {
        {"{VNAME}|", "Kiosk Am Markt      |"},
        {"{VNAME:trim}|", "Kiosk Am Markt|"},
        {"[{ARTP.FINR}]", "[  4711    ]"},
        {"[{artp.finr : trim}]", "[4711]"},
        {"{Gewicht} / {GEWICHT}", "1.25 kg / 1.25 kg"},
        {"{VTOUR}", ""}, // never set
        {"{{VNAME}} }}", "{VNAME} }"},
        {"Größe: {VNAME:trim}", "Größe: Kiosk Am Markt"},
        // The moment of printing.
        {"{Datum} {Uhrzeit}", "05.03.2024 07:04"},
        {"{datum:right=12}|{UHRZEIT:left=3}|", "  05.03.2024|07:|"},
        // Options in order: each works on what the one before left.
        {"{VNAME:upper}|", "KIOSK AM MARKT      |"},
        {"{ARTP.STRASSE:upper}", "GROSSE STRASSE 1"},
        {"{VORT:upper:left=4}|", "KÖLN|"},
        {"{VNAME:left=5}|{VNAME:left=25}|", "Kiosk|Kiosk Am Markt           |"},
        {"[{VNAME:right=25}]", "[     Kiosk Am Markt      ]"},
        {"[{VNAME:trim:right=16}]", "[  Kiosk Am Markt]"},
        {"[{VNAME:right=5}]", "[Kiosk]"},
        {"[{ARTP.FINR:trim:left=6}]", "[4711  ]"},
        {"[{ARTP.FINR:left=0}]", "[]"},
        {"{VTOUR:default=ohne Tour}", "ohne Tour"},
        {"{VBE:default=kein Tag}|{VBE:trim:default=kein Tag}", "   |kein Tag"},
        {"{VTOUR:default=x:upper}", "X"},
        {"{VTOUR:upper:default=x}", "x"},
        {"{VTOUR:default=ab:right=4}|", "  ab|"},
        {"{VNAME : Trim : UPPER }", "KIOSK AM MARKT"},
        {"{VNAME:default=}|", "Kiosk Am Markt      |"},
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
    // NAME stands twice in the text but is reported once.
    EXPECT_EQ(missing, QStringList{QStringLiteral("NAME")});
}

TEST(LabelFields, RefusesMalformedPlaceholders)
{
    // FIELDNAME11 has eleven characters, one more than a DBF field name can hold.
    for (const char* text : {"{VNAMEN}", "{VNAME", "VNAME}", "{VNAME:lower}", "{ARTP.}", "{ARTP.NAME.X}", "{}",
                             "{ARTP.FIELDNAME11}", "{VNAME:}", "{VNAME:left}", "{VNAME:left=x}", "{VNAME:right=-1}",
                             "{VNAME:trim=1}", "{Datum:default}", "{Zeit}"}) {
        QString reason;
        EXPECT_FALSE(LabelFields::check(QString::fromUtf8(text), &reason)) << text;
        EXPECT_FALSE(reason.isEmpty()) << text;
    }
}

TEST(LabelFields, KnowsWhetherArtpIsNeeded)
{
    EXPECT_TRUE(LabelFields::usesArtp(QStringLiteral("Nr. {ARTP.FINR:trim}")));
    // Doubled braces are literal text, so this ARTP.FINR asks for no field.
    EXPECT_FALSE(LabelFields::usesArtp(QStringLiteral("{VNAME} {{ARTP.FINR}}")));
}
