/*
 * Keeps the known scale types in one fixed table and looks a stored number up in it by going
 * through the rows.
 */
#include "scale/ScaleTypes.h"

#include "scale/TelegramDecoder.h"
#include "scale/Type1Decoder.h"

namespace scale {

const QList<ScaleType>& ScaleTypes::all()
{
    static const QList<ScaleType> types = {
        {1, QStringLiteral("Paketwaage IPS E ( neu )"), LineSettings{}, &Type1Decoder::start},
        {2, QStringLiteral("Paketwaage IBS B 60 ( alt )"), LineSettings{}, &TelegramDecoder::start},
    };
    return types;
}

const ScaleType* ScaleTypes::find(int number)
{
    // A pointer into the table stays valid, since the static list is const and lives until the
    // program ends.
    for (const ScaleType& type : all())
        if (type.number == number)
            return &type;
    return nullptr;
}

std::optional<LineSettings> ScaleTypes::lineSettingsFor(int number)
{
    if (const ScaleType* type = find(number))
        return type->line;
    return std::nullopt;
}

} // namespace scale
