// quarnbook: the command line. main() reads the arguments with CLI11 into the subcommands the
// commands set up (tools/Command.h), turns CLI11's complaints into one form of message and
// runs the command chosen.

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Version.h"
#include "tools/Command.h"

namespace {

constexpr std::size_t HelpWidth = 80;

const char* const ExitHelp =
    "Exit status: 0 done, 1 the work failed (bad input, a failed write), 2 wrong\n"
    "usage.";

const char* GroupTitle(CommandGroup group)
{
    switch (group) {
    case CommandGroup::Chess: return "Chess rules";
    case CommandGroup::Books: return "Books";
    case CommandGroup::Import: return "Importing games";
    case CommandGroup::Output: return "Output";
    }
    return "";
}

const CommandInfo* FindCommand(const std::string& name)
{
    for (const CommandInfo& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

// "Usage: quarnbook NAME ARGS", broken between the argument groups ("[--depth D]" stays whole)
// into lines of at most HelpWidth, the later ones indented under the first argument.
std::string UsageLines(const std::string& name, const std::string& usage)
{
    std::vector<std::string> words;
    std::string word;
    int nesting = 0;
    for (const char c : usage) {
        if (c == '[') ++nesting;
        if (c == ']') --nesting;
        if (c == ' ' && nesting == 0) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    const std::string start = "Usage: quarnbook " + name + " ";
    std::string out = start, line = start;
    bool first = true;
    for (const std::string& w : words) {
        if (!first && line.size() + w.size() > HelpWidth) {
            out += "\n" + std::string(start.size(), ' ');
            line = std::string(start.size(), ' ');
        } else if (!first) {
            out += " ";
            line += " ";
        }
        out += w;
        line += w;
        first = false;
    }
    return out + "\n";
}

std::string MainHelp()
{
    std::ostringstream out;
    out << "Usage: quarnbook COMMAND [ARGUMENTS...]\n"
           "  or:  quarnbook COMMAND --help\n"
           "  or:  quarnbook --version\n\n"
           "Builds the opening book of the chess engine Quarn from PGN games, and writes the\n"
           "engine's compressed book, FEN lists and Polyglot books from it. quarnbook\n"
           "COMMAND --help (or quarnbook help COMMAND) shows the arguments of a command.\n";
    std::size_t width = 0;  // the summaries start in one column, after the longest name
    for (const CommandInfo& c : Commands()) width = std::max(width, std::strlen(c.name) + 1);
    for (const CommandGroup group :
         {CommandGroup::Chess, CommandGroup::Books, CommandGroup::Import, CommandGroup::Output}) {
        out << "\n" << GroupTitle(group) << ":\n";
        for (const CommandInfo& c : Commands()) {
            if (c.group != group) continue;
            const std::string name = c.name;
            out << "  " << name << std::string(width - name.size(), ' ')
                << c.summary << "\n";
        }
    }
    out << "\n" << ExitHelp << " find exits 1 when nothing matches.\n";
    return out.str();
}

// The help of the command line and of each command: the usage, what the command does, its
// arguments and options, and the exit statuses.
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() { column_width(24); }

    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override
    {
        const CommandInfo* command = app->get_parent() ? FindCommand(app->get_name()) : nullptr;
        if (!command) return MainHelp();
        std::string summary = command->summary;
        if (!summary.empty())
            summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
        std::ostringstream out;
        // The details say what the summary says, at length.
        out << UsageLines(command->name, command->usage) << "\n"
            << (command->details.empty() ? summary + "." : command->details) << "\n";
        const auto positionals =
            app->get_options([](const CLI::Option* o) { return o->get_positional(); });
        const auto options =
            app->get_options([](const CLI::Option* o) { return o->nonpositional(); });
        if (!positionals.empty()) out << make_group("Arguments", true, positionals);
        if (!options.empty()) out << make_group("Options", false, options);
        out << "\n" << ExitHelp << "\n";
        return out.str();
    }

    std::string make_option_name(const CLI::Option* option, bool positional) const override
    {
        if (positional) return option->get_name(true, false);
        std::string names;
        for (const std::string& s : option->get_snames()) names += (names.empty() ? "-" : ", -") + s;
        for (const std::string& l : option->get_lnames())
            names += (names.empty() ? "--" : ", --") + l;
        return names;
    }

    std::string make_option_opts(const CLI::Option* option) const override
    {
        const std::string& text = option->get_option_text();
        if (text.empty() || text == "...") return text;
        return " " + text;
    }
};

// The message for wrong usage, in one form: "quarnbook COMMAND: what is wrong".
std::string UsageMessage(CLI::App& app, const CLI::App* command, const CLI::ParseError& error)
{
    const std::string name = command ? command->get_name() : "";
    const std::string prefix = command ? "quarnbook " + name + ": " : "quarnbook: ";
    const std::string help = command ? "quarnbook " + name + " --help" : "quarnbook --help";
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        const std::vector<std::string> extras = app.remaining(true);
        const std::string first = extras.empty() ? "" : extras.front();
        if (first.size() > 1 && first[0] == '-') {
            const std::string option = first.substr(0, first.find('='));
            return prefix + "unknown option '" + option + "' (" + help + " lists them)";
        }
        if (!command) return prefix + "unknown command '" + first + "' (" + help + " lists them)";
        return prefix + "unexpected argument '" + first + "' (" + help + " shows the usage)";
    }
    if (command && dynamic_cast<const CLI::RequiredError*>(&error)) {
        for (const CLI::Option* option : command->get_options())
            if (option->get_required() && option->count() == 0)
                return prefix + option->get_name() + " is missing (" + help + " shows the usage)";
    }
    const std::string what = error.what();
    if (command && dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        // CLI11 begins the text with the option's name.
        const std::string option = what.substr(0, what.find(':'));
        if (command->get_option_no_throw(option) != nullptr)
            return prefix + option + " needs a value";
    }
    return prefix + what;
}

// What a command printed must have reached standard output: a full disk, a closed or broken
// stream fails the command. Returns status, or 1 after saying so.
int CheckedOutput(const char* command, int status)
{
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout)) return status;
    std::string message = "writing standard output failed";
    if (!flushed) message += std::string(": ") + std::strerror(error);
    std::fprintf(stderr, "quarnbook%s%s: %s\n", command ? " " : "", command ? command : "",
                 message.c_str());
    return status == ExitDone ? ExitFailed : status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(MainHelp().c_str(), stderr);
        return ExitUsage;
    }
    // "quarnbook help [COMMAND]" is read as "quarnbook [COMMAND] --help".
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args[0] == "help") {
        args.erase(args.begin());
        if (args.size() > 1) args.resize(1);
        args.push_back("--help");
    }

    CLI::App app{"", "quarnbook"};
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_help_flag("-h,--help", "show this help");
    app.set_version_flag("--version", std::string("quarnbook ") + ProjectVersion(),
                         "show the version");
    app.require_subcommand(0, 1);
    std::vector<std::pair<CLI::App*, CommandRun>> runs;
    for (const CommandInfo& c : Commands()) {
        CLI::App* command = app.add_subcommand(c.name, c.summary);
        runs.emplace_back(command, c.setup(*command));
    }

    try {
        // CLI11 takes the arguments from the back.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return CheckedOutput(nullptr, ExitDone);
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return CheckedOutput(nullptr, ExitDone);
    } catch (const CLI::ParseError& error) {
        const auto chosen = app.get_subcommands();
        // The arguments may hold file names: a terminal gets them escaped.
        std::fputs(ForStream(stderr, UsageMessage(app, chosen.empty() ? nullptr : chosen.front(),
                                                  error) +
                                         "\n")
                       .c_str(),
                   stderr);
        return ExitUsage;
    }
    for (const auto& [command, run] : runs)
        if (command->parsed()) return CheckedOutput(command->get_name().c_str(), run());
    std::fputs(MainHelp().c_str(), stderr);
    return ExitUsage;
}
