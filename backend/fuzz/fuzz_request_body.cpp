// A JSON request body checked against a route's declared fields before any handler runs. Every
// refusal must be a ValidationError (answered 422 with a `detail`); anything accepted must be an
// object that can be written back out.
#include "fuzz_input.hpp"

#include "platform/http/validation.hpp"

namespace {

using zorvel::http::BodySchema;
using zorvel::http::FieldType;

// One field of every type and every kind of constraint the routes declare.
const BodySchema& schema() {
    static const BodySchema every_kind{{
        {.name = "title", .type = FieldType::string, .required = true, .nullable = false, .min_length = 1, .max_length = 200},
        {.name = "mode", .type = FieldType::string, .choices = {"cable", "network", "radio"}},
        {.name = "volume", .type = FieldType::integer, .min = 0, .max = 100},
        {.name = "speed", .type = FieldType::number, .min = 0.25, .max = 4},
        {.name = "enabled", .type = FieldType::boolean, .nullable = false},
        {.name = "ids", .type = FieldType::integer_list, .max_length = 50},
        {.name = "tags", .type = FieldType::string_list, .min_length = 1},
        {.name = "options", .type = FieldType::object},
        {.name = "extra", .type = FieldType::any},
    }};
    return every_kind;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto body = zorvel::fuzz::as_text(data, size);
    try {
        const auto accepted = zorvel::http::validate_body(body, schema());
        FUZZ_CHECK(accepted.is_object());
        accepted.dump();
    } catch (const zorvel::http::ValidationError& e) {
        FUZZ_CHECK(!e.issues().empty());
    }
    // The same text as query values of the typed readers.
    zorvel::http::Request request;
    request.query.add("v", std::string(body));
    try { zorvel::http::query_int(request, "v"); } catch (const zorvel::http::ValidationError&) {}
    try { zorvel::http::query_number(request, "v"); } catch (const zorvel::http::ValidationError&) {}
    try { zorvel::http::query_bool(request, "v"); } catch (const zorvel::http::ValidationError&) {}
    zorvel::http::is_integer_text(body);
    return 0;
}
