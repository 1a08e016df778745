/*
 * Turns a text such as ">= 2" into an operator and a number, tests values with the pair and writes
 * it back as text. Parse and Text share one table, so an operator is spelled the same in both
 * directions, while Holds switches on the operator itself.
 */
#include "channelhost/condition.h"

#include <cmath>
#include <cstdlib>

#include "channelhost/text_format.h"

namespace channelhost {

namespace {
struct OpText {
    const char* text;
    Condition::Op op;
};
// The two-character operators first, so that ">=" is not read as ">" and "=0".
constexpr OpText ops[] = {{">=", Condition::Op::AtLeast}, {"<=", Condition::Op::AtMost}, {"==", Condition::Op::Equal},
                          {"!=", Condition::Op::NotEqual}, {">", Condition::Op::Above},  {"<", Condition::Op::Below}};
}  // namespace

// A NaN value fails every comparison except NotEqual, which it passes.
bool Condition::Holds(float value) const {
    switch (op) {
        case Op::Above: return value > operand;
        case Op::AtLeast: return value >= operand;
        case Op::Below: return value < operand;
        case Op::AtMost: return value <= operand;
        case Op::Equal: return value == operand;
        case Op::NotEqual: return value != operand;
    }
    return false;
}

std::string Condition::Text() const {
    std::string out;
    for (const OpText& o : ops)
        if (o.op == op) out = o.text;
    out += ' ';
    AppendNumber(out, operand);
    return out;
}

std::optional<Condition> Condition::Parse(std::string_view text, std::string& problem) {
    // Set in advance for the early returns below; the range check replaces it and success clears
    // it.
    problem = "must be a comparison and a number, such as \"> 0\" (one of >, >=, <, <=, ==, !=)";
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos) return std::nullopt;
    text.remove_prefix(at);
    Condition c;
    bool found = false;
    for (const OpText& o : ops) {
        std::string_view op(o.text);
        if (text.substr(0, op.size()) == op) {
            c.op = o.op;
            text.remove_prefix(op.size());
            found = true;
            break;
        }
    }
    if (!found) return std::nullopt;
    // strtod needs a terminating null, which a string_view does not promise, hence the copy.
    std::string number(text);
    std::size_t first = number.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(number.c_str() + first, &end);
    while (*end == ' ') ++end;
    // Refuses a text where no number was read, and one with something left after it, such as ">
    // 5x"; trailing blanks were skipped above.
    if (end == number.c_str() + first || *end != '\0') return std::nullopt;
    // strtod also accepts "inf" and "nan". The limit lies just under the largest float, so the
    // cast below stays in range.
    if (!std::isfinite(value) || std::fabs(value) > 3.4e38) {
        problem = "compares with a number out of the range of a float";
        return std::nullopt;
    }
    c.operand = static_cast<float>(value);
    problem.clear();
    return c;
}

}  // namespace channelhost
