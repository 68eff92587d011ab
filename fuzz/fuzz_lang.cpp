// The localisation table and its composite formatting: any table and any
// pattern give a text (never a crash), and a pattern without braces comes
// back as it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "game/profile/Lang.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::vector<LangArg> args = {"one", 2, 3.5};

    std::string error;
    const std::string formatted = Lang::format(input, args, &error);
    if (input.find_first_of("{}") == std::string::npos) fuzz::check(formatted == input);
    Lang::format(input, {}, nullptr);

    auto table = nlohmann::ordered_json::parse(input, nullptr, false);
    if (!table.is_discarded()) {
        Lang::useTable(table);
        if (table.is_object())
            for (const auto& item : table.items()) {
                Lang::getText(item.key(), args);
                Lang::getText(item.key());
            }
        Lang::getText("NO_SUCH_LABEL", args);
        Lang::resetTable();
    }
    return 0;
}
