#include "core/view/record_fields.h"

#include <cstring>

namespace orvan::view::detail {

namespace {
// Key equality with a literal of the same length, compiled to a few loads.
template <size_t N>
bool is(const std::string& key, const char (&lit)[N]) {
    return std::memcmp(key.data(), lit, N - 1) == 0;
}
}  // namespace

RecordFields scan_fields(const GameRecord& g) {
    RecordFields f;
    f.rec = &g;
    const Json& obj = g.data();
    if (!obj.is_object()) return f;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const std::string& k = it.key();
        const Json* v = &*it;
        switch (k.size()) {
            case 4:
                if (is(k, "name"))
                    f.name = v;
                else if (is(k, "tags"))
                    f.tags = v;
                break;
            case 6:
                if (is(k, "parent")) f.parent = v;
                break;
            case 7:
                if (is(k, "profile")) f.profile = v;
                break;
            case 8:
                if (is(k, "platform"))
                    f.platform = v;
                else if (is(k, "favorite"))
                    f.favorite = v;
                else if (is(k, "added_ts"))
                    f.added_ts = v;
                break;
            case 10:
                if (is(k, "play_count")) f.play_count = v;
                break;
            case 11:
                if (is(k, "last_played")) f.last_played = v;
                break;
            case 13:
                if (is(k, "play_time_sec")) f.play_time_sec = v;
                break;
            default:
                break;
        }
    }
    return f;
}

std::string_view text_of(const RecordFields& f, const Json* v, const char* key,
                         std::string& scratch) {
    if (v == nullptr || v->is_null()) return {};
    if (v->is_string()) return v->get_ref<const std::string&>();
    scratch = f.rec->str(key);
    return scratch;
}

long long integer_of(const RecordFields& f, const Json* v, const char* key) {
    if (v == nullptr) return 0;
    if (v->is_number_integer()) return v->get<long long>();
    return f.rec->integer(key, 0);
}

bool boolean_of(const RecordFields& f, const Json* v, const char* key) {
    if (v == nullptr) return false;
    if (v->is_boolean()) return v->get<bool>();
    return f.rec->boolean(key, false);
}

std::string_view parent_of(const RecordFields& f, std::string& scratch) {
    if (f.parent == nullptr || f.parent->is_null()) return {};
    if (f.parent->is_string()) return f.parent->get_ref<const std::string&>();
    scratch = f.rec->parent().value_or(std::string());
    return scratch;
}

}  // namespace orvan::view::detail
