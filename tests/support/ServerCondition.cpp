/*
 * Keeps a registry of what each test needs of its X server, filled by `X11_TEST_WHERE` statics
 * before `main`, and turns it into the GoogleTest filter for one server. `fitServer` checks every
 * declared condition against the server's options, then either skips the whole run or appends the
 * unfit tests to the filter's negative part.
 */
#include "support/ServerCondition.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace vorlith::test {

namespace {

// A function-local static is built on first use, so declarations made by static initialisers in
// other files find it ready whatever order those files are initialised in.
std::map<std::string, ServerCondition>& declaredConditions()
{
    static std::map<std::string, ServerCondition> conditions;
    return conditions;
}

std::vector<std::string> splitFilter(const std::string& patterns)
{
    std::vector<std::string> names;
    std::stringstream stream(patterns);
    for (std::string name; std::getline(stream, name, ':');)
        if (!name.empty())
            names.push_back(name);
    return names;
}

bool isExactName(const std::string& pattern)
{
    return pattern.find_first_of("*?") == std::string::npos;
}

} // namespace

bool declareServerCondition(const std::string& test, ServerCondition condition)
{
    // A second declaration for the same test name replaces the first.
    declaredConditions().insert_or_assign(test, std::move(condition));
    return true;
}

ServerFit fitServer(const XvfbOptions& options, const std::string& filter)
{
    std::vector<std::string> unfit;
    for (const auto& [test, condition] : declaredConditions())
        if (!condition.holds(options))
            unfit.push_back(test);
    const auto isUnfit = [&](const std::string& name) {
        return std::find(unfit.begin(), unfit.end(), name) != unfit.end();
    };
    // ctest runs each test alone, its filter naming it exactly.
    const std::vector<std::string> named = splitFilter(filter.substr(0, filter.find('-')));
    // "A.x:A.y-B.z" names A.x and A.y exactly; "A.*" is a pattern, so nothing is skipped whole.
    const bool namesExactly = !named.empty() && std::all_of(named.begin(), named.end(), isExactName);

    ServerFit fit;
    if (namesExactly && std::all_of(named.begin(), named.end(), isUnfit)) {
        fit.skipAll = true;
        // The reason given is the first named test's, even when several are named.
        fit.reason = declaredConditions().at(named.front()).reason;
        return fit;
    }
    fit.filter = filter;
    for (const std::string& test : unfit) {
        // "A.*" with unfit B.z and C.w becomes "A.*-B.z:C.w": the first exclusion opens the
        // negative part, later ones join it.
        fit.filter += fit.filter.find('-') == std::string::npos ? '-' : ':';
        fit.filter += test;
        if (!namesExactly)
            fit.notHere.push_back(test + " (" + declaredConditions().at(test).reason + ")");
    }
    return fit;
}

} // namespace vorlith::test
