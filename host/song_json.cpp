/*
 * Turns a song's JSON text into a Song, checking every key, type and range as it reads and naming
 * the place of the fault in each error, and writes saved machine states back into a song file's
 * text. ParseJson refuses deep nesting before parsing; Reader wraps one object with its error
 * prefix and base folder; ForEachObject makes a Reader per array item; ParseSong reads the
 * sections in turn and ends with CheckLimits. Relative paths resolve against the song's folder,
 * except command outputs and output files, which resolve against the output folder and must lie
 * inside it unless the rules allow any path.
 */
#include "song_json.h"

#include <fstream>
#include <cmath>
#include <initializer_list>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/base64.h"
#include "engine/host_error.h"
#include "engine/parameter_lookup.h"
#include "song_rules.h"
#include "engine/timing.h"

namespace tickrack::host {

using namespace tickrack::engine;

namespace {

using Json = nlohmann::ordered_json;

// Reads one JSON object of the song, naming its place in every error.
class Reader {
public:
    // Reader keeps references to the value and the base, so both must outlive it. A non-object is
    // refused here, so every method can treat value_ as an object.
    Reader(const Json& value, std::string where, const fs::path& base) : value_(value), where_(std::move(where)), base_(base) {
        if (!value_.is_object()) Fail("must be an object");
    }

    [[noreturn]] void Fail(const std::string& problem) const { throw HostError(where_ + ": " + problem); }

    // Every key of the object must be one of `keys`; the first one that is not stops the parse. A
    // second call with a narrower list tightens the first, as the sources section does for file
    // sources.
    void AllowOnly(std::initializer_list<const char*> keys) const {
        for (const auto& item : value_.items()) {
            bool known = false;
            for (const char* k : keys) known = known || item.key() == k;
            if (!known) Fail("unknown key " + Quoted(item.key()));
        }
    }

    bool Has(const char* key) const { return value_.contains(key); }
    // Returns a value of any JSON type; callers test the type themselves.
    const Json& Raw(const char* key) const {
        if (!Has(key)) Fail("needs " + Quoted(key));
        return value_.at(key);
    }
    std::string Where(const char* key) const { return where_ + "." + key; }

    std::string String(const char* key) const {
        if (!Has(key)) Fail("needs " + Quoted(key));
        const Json& v = value_.at(key);
        // A number or an empty text fails here as well as a missing key.
        if (!v.is_string() || v.get<std::string>().empty()) Fail(Quoted(key) + " must be a non-empty text");
        return v.get<std::string>();
    }
    // The fallback is used only when the key is absent; a present but empty or non-text value
    // still fails.
    std::string String(const char* key, const std::string& fallback) const { return Has(key) ? String(key) : fallback; }

    int64_t Integer(const char* key, int64_t low, int64_t high) const {
        if (!Has(key)) Fail("needs " + Quoted(key));
        const Json& raw = value_.at(key);
        // Beyond 64 signed bits a whole number is outside every range; it must not wrap into one.
        if (raw.is_number_unsigned() && raw.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
            Fail(Quoted(key) + " " + raw.dump() + " is outside " + RangeText(low, high));
        // IntegerValue also takes a text, handed to ParseInteger with Where(key) as the place
        // named in its errors.
        const int64_t v = IntegerValue(raw, Where(key));
        // Example: Integer("channels", 1, 2) refuses 3 with a message naming the range from
        // RangeText.
        if (v < low || v > high)
            Fail(Quoted(key) + " " + std::to_string(v) + " is outside " + RangeText(low, high));
        return v;
    }
    int64_t Integer(const char* key, int64_t low, int64_t high, int64_t fallback) const {
        return Has(key) ? Integer(key, low, high) : fallback;
    }

    // Unlike Integer, a missing key simply yields the fallback, and a text is refused rather than
    // parsed.
    double Number(const char* key, double low, double high, double fallback) const {
        if (!Has(key)) return fallback;
        const Json& v = value_.at(key);
        if (!v.is_number()) Fail(Quoted(key) + " must be a number");
        const double d = v.get<double>();
        // The negated test also refuses NaN, which fails both comparisons.
        if (!(d >= low && d <= high))
            Fail(Quoted(key) + " " + v.dump() + " is outside " + Trimmed(low) + ".." + Trimmed(high));
        return d;
    }

    bool Bool(const char* key, bool fallback) const {
        if (!Has(key)) return fallback;
        if (!value_.at(key).is_boolean()) Fail(Quoted(key) + " must be true or false");
        return value_.at(key).get<bool>();
    }

    // Example: with base B, "in.wav" becomes B/in.wav, while an absolute path is kept unchanged.
    fs::path Path(const char* key) const {
        const fs::path p(String(key));
        return p.is_absolute() ? p : base_ / p;
    }

    // A file the song writes: inside the output folder (the reader's base) unless the rules
    // allow any path.
    fs::path OutputPath(const char* key, const SongRules& rules) const {
        // The check is made on the joined path, so it covers both relative and absolute names
        // against base_.
        const fs::path p = Path(key);
        if (!rules.allowAnyPath && !IsInsideFolder(p, base_))
            Fail(Quoted(key) + " " + Quoted(String(key)) + " lies outside the output folder " + Quoted(base_.string()) +
                 "; a song writes only inside it (--allow-any-path lifts this for a song you trust)");
        return p;
    }

    // {"NAME": value, ...} with whole numbers or texts such as "0x8000" or "-20 dB".
    std::vector<Setting> Settings(const char* key) const {
        std::vector<Setting> settings;
        if (!Has(key)) return settings;
        const Json& object = value_.at(key);
        if (!object.is_object()) Fail(Quoted(key) + " must be an object of NAME: value");
        // Settings keep the object's key order, since Json is ordered_json; a fraction, boolean,
        // null, empty text or nested value stops the parse.
        for (const auto& item : object.items()) {
            const Json& v = item.value();
            if (v.is_number_integer())
                settings.emplace_back(item.key(), v.dump());  // the number as written, however large
            else if (v.is_string() && !v.get<std::string>().empty())
                settings.emplace_back(item.key(), v.get<std::string>());
            else
                throw HostError(Where(key) + "." + item.key() + ": " + v.dump() + " is not a whole number or a value text");
        }
        return settings;
    }

    // Accepts a JSON integer or a text; any other type fails with `where` in the message.
    static int64_t IntegerValue(const Json& v, const std::string& where) {
        if (v.is_number_integer()) return v.get<int64_t>();
        if (v.is_string()) return ParseInteger(v.get<std::string>(), where);
        throw HostError(where + ": " + v.dump() + " is not a whole number");
    }

private:
    // Prints a range bound with the stream's default formatting, so 1e6 appears as 1e+06.
    static std::string Trimmed(double d) {
        std::ostringstream s;
        s << d;
        return s.str();
    }

    const Json& value_;
    std::string where_;
    const fs::path& base_;
};

// Calls `each(reader)` for every object of the array `key`, if present.
template <class Each>
void ForEachObject(const Json& root, const char* key, const std::string& prefix, const fs::path& base, Each&& each) {
    // An absent array counts as an empty one, while a present non-array stops the parse. Each item
    // gets a temporary Reader named like "song: machines[2]", so its errors point at that item.
    if (!root.contains(key)) return;
    const Json& array = root.at(key);
    if (!array.is_array()) throw HostError(prefix + ": " + Quoted(key) + " must be a list");
    for (size_t i = 0; i < array.size(); ++i)
        each(Reader(array[i], prefix + ": " + key + "[" + std::to_string(i) + "]", base));
}

// Upper bound for every tick count the song reads: 2^40.
constexpr int64_t MaxTick = int64_t{1} << 40;

// Far deeper than any song goes. Deeper text is refused before the parser sees it: the
// parsed tree, and everything that walks it (dump, copies), recurses once per level.
constexpr int MaxNesting = 64;

// The offset of the first '[' or '{' that opens a level deeper than `limit`, or -1. Brackets
// inside strings do not count. A text that is not JSON may be refused here before the parser
// names its fault; it is refused either way.
int64_t TooDeepAt(const std::string& text, int limit) {
    // Example: with limit 2, "[[[1]]]" returns 2, the offset of the third '['; ["[[["] returns -1,
    // as those brackets lie inside a string.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character, a quote included, belongs to the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return static_cast<int64_t>(i);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return -1;
}

// The JSON tree of a song's text; `name` is the file named in errors.
Json ParseJson(const std::string& text, const std::string& name) {
    const int64_t deep = TooDeepAt(text, MaxNesting);
    if (deep >= 0)
        throw HostError(name + " is nested deeper than " + std::to_string(MaxNesting) + " levels (at offset " +
                        std::to_string(deep) + ")");
    // Parse errors from the library are rethrown as HostError with the file's name, so callers see
    // one exception type.
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw HostError(name + " is not valid JSON: " + e.what());
    }
}

// Every signal key is read whatever the kind; keys that do not apply to the chosen kind are still
// range-checked and stored.
SignalSpec ReadSignal(const Reader& r) {
    SignalSpec s;
    s.kind = r.String("signal");
    if (!IsSignalKind(s.kind)) r.Fail("unknown signal " + Quoted(s.kind) + " (" + SignalKinds() + ")");
    // Example: level_db -6 gives an amplitude of 10^(-6/20), about 0.501; giving both keys is
    // refused.
    if (r.Has("level_db") && r.Has("amplitude")) r.Fail("give either 'level_db' or 'amplitude'");
    s.amplitude = r.Has("level_db") ? std::pow(10.0, r.Number("level_db", -200.0, 24.0, 0.0) / 20.0)
                                    : r.Number("amplitude", 0.0, 16.0, s.amplitude);
    s.frequency = r.Number("frequency", 0.0, 1e6, s.frequency);
    s.from = r.Number("from", 0.001, 1e6, s.from);
    s.to = r.Number("to", 0.001, 1e6, s.to);
    s.seconds = r.Number("seconds", 0.0, 1e7, s.seconds);
    s.atTick = r.Integer("at_tick", 0, MaxTick, s.atTick);
    s.everyTicks = r.Integer("every_ticks", 0, MaxTick, s.everyTicks);
    s.accentEvery = static_cast<int>(r.Integer("accent_every", 1, 1024, s.accentEvery));
    // The range is exactly that of uint32_t, so the cast keeps the value; 0 is accepted here.
    s.seed = static_cast<uint32_t>(r.Integer("seed", 0, 0xFFFFFFFFLL, s.seed));
    s.channels = static_cast<int>(r.Integer("channels", 1, 2, s.channels));
    return s;
}

AudioFormat ReadFormat(const Reader& r, const fs::path& file) {
    AudioFormat f;
    // An explicit 'format' wins over the extension; an empty result from ContainerForPath means
    // the name told nothing.
    f.container = r.Has("format") ? r.String("format") : ContainerForPath(file);
    if (f.container.empty()) r.Fail("cannot tell the format of " + Quoted(file.string()) + " from its name; give 'format'");
    f.isFloat = r.Bool("float", false);
    // The default and the range of 'bits' depend on 'float', so 'float' is read first. Example:
    // bits 20 passes the 8..32 range, but 20 % 8 is 4, so it is refused; the two checks together
    // leave exactly 8, 16, 24 and 32.
    f.bits = static_cast<int>(f.isFloat ? r.Integer("bits", 32, 64, 32) : r.Integer("bits", 8, 32, 16));
    if (f.isFloat ? (f.bits != 32 && f.bits != 64) : (f.bits % 8 != 0))
        r.Fail(Quoted("bits") + " must be " + (f.isFloat ? "32 or 64 for float" : "8, 16, 24 or 32"));
    return f;
}

// Refuses a song that asks for more than the limits allow, before anything is set up.
void CheckLimits(const Song& song, const SongLimits& limits, const std::string& name) {
    // Each message names the limit and the --limit option that raises it.
    const auto check = [&](const char* what, int64_t count, int64_t limit, const char* option) {
        if (count > limit)
            throw HostError(name + ": " + std::to_string(count) + " " + what + "; a song may have at most " +
                            std::to_string(limit) + " (--limit " + option + "=N raises this)");
    };
    check("sources", static_cast<int64_t>(song.sources.size()), limits.sources, "sources");
    check("machines", static_cast<int64_t>(song.machines.size()), limits.machines, "machines");
    check("connections", static_cast<int64_t>(song.connections.size()), limits.connections, "connections");
    for (const MachineSpec& m : song.machines)
        if (m.state && static_cast<int64_t>(m.state->size()) > limits.stateBytes)
            throw HostError(name + ": the saved state of " + Quoted(m.name) + " has " + std::to_string(m.state->size()) +
                            " bytes; a song may hand a machine at most " + std::to_string(limits.stateBytes) +
                            " (--limit state-bytes=N raises this)");
    // With neither length the song counts as 0 seconds and passes; ticks, when given, replace the
    // seconds. Example: at 1000 samples per tick and 44100 Hz, 100000 ticks are about 2268 s, or
    // 0.63 hours.
    double seconds = song.lengthSeconds.value_or(0.0);
    if (song.lengthTicks)
        seconds = static_cast<double>(*song.lengthTicks) * SamplesPerTick(song.timing) / song.timing.rate;
    if (seconds > limits.hours * 3600.0) {
        std::ostringstream text;
        text << name << ": the song is " << seconds / 3600.0 << " hours long; a song may be at most " << limits.hours
             << " hours (--limit hours=N raises this)";
        throw HostError(text.str());
    }
}

}  // namespace

Song ParseSong(const std::string& text, const fs::path& path, const fs::path& outputFolder, const SongRules& rules) {
    // An empty path means text without a file: errors name it "song" and relative paths resolve
    // against the current folder.
    const std::string name = path.empty() ? std::string("song") : path.string();
    const Json root = ParseJson(text, name);
    const fs::path base = path.empty() ? fs::current_path() : fs::absolute(path).parent_path();
    // outputBase is where command outputs and output files resolve and must stay; it defaults to
    // the song's folder.
    const fs::path outputBase = outputFolder.empty() ? base : fs::absolute(outputFolder);
    const Reader top(root, name, base);
    top.AllowOnly({"timing", "length", "sources", "machines", "connections", "automation", "commands", "aux",
                   "outputs", "tail", "comment"});

    Song song;
    song.path = path;
    // Text parsed here is marked shared even when no path was given.
    song.sharedFile = true;
    if (top.Has("timing")) {
        const Reader t(top.Raw("timing"), name + ": timing", base);
        t.AllowOnly({"rate", "bpm", "ticks_per_beat"});
        // Absent timing keys keep Timing's defaults; each range fits in int, so the casts keep the
        // value.
        song.timing.rate = static_cast<int>(t.Integer("rate", 1, 768000, song.timing.rate));
        song.timing.bpm = static_cast<int>(t.Integer("bpm", 1, 1000, song.timing.bpm));
        song.timing.ticksPerBeat = static_cast<int>(t.Integer("ticks_per_beat", 1, 256, song.timing.ticksPerBeat));
    }
    if (top.Has("length")) {
        const Reader l(top.Raw("length"), name + ": length", base);
        l.AllowOnly({"ticks", "seconds"});
        // Comparing the two Has results refuses both a missing pair and a pair given together.
        if (l.Has("ticks") == l.Has("seconds")) l.Fail("give either 'ticks' or 'seconds'");
        if (l.Has("ticks")) song.lengthTicks = l.Integer("ticks", 1, MaxTick);
        if (l.Has("seconds")) song.lengthSeconds = l.Number("seconds", 1e-6, 1e7, 0.0);
    }
    if (top.Has("tail")) {
        const Json& tail = top.Raw("tail");
        // A number is turned back into its JSON text, so ParseTail sees the same kind of input as
        // a quoted value; e.g. 2.5 becomes "2.5".
        if (tail.is_number()) song.tail = ParseTail(tail.dump(), name + ": tail");
        else if (tail.is_string()) song.tail = ParseTail(tail.get<std::string>(), name + ": tail");
        else top.Fail("'tail' must be a number of seconds or \"auto\"");
    }
    ForEachObject(root, "sources", name, base, [&](const Reader& r) {
        r.AllowOnly({"name", "file", "signal", "amplitude", "level_db", "frequency", "from", "to", "seconds", "at_tick",
                     "every_ticks", "accent_every", "seed", "channels"});
        SourceSpec s;
        s.name = r.String("name");
        if (r.Has("file") == r.Has("signal")) r.Fail("give either 'file' or 'signal'");
        if (r.Has("file")) {
            // A file source may carry only name and file; this narrower check refuses signal keys
            // such as frequency given with a file.
            r.AllowOnly({"name", "file"});
            s.file = r.Path("file");
        } else {
            s.signal = ReadSignal(r);
        }
        song.sources.push_back(std::move(s));
    });
    ForEachObject(root, "machines", name, base, [&](const Reader& r) {
        r.AllowOnly({"name", "machine", "tracks", "attributes", "parameters", "state"});
        MachineSpec m;
        m.machine = r.String("machine");
        // Without 'name' the node is named after its machine text.
        m.name = r.String("name", m.machine);
        if (r.Has("tracks")) m.tracks = static_cast<int>(r.Integer("tracks", 0, 256));
        m.attributes = r.Settings("attributes");
        m.parameters = r.Settings("parameters");
        if (r.Has("state")) {
            // An empty optional from the decoder marks text that is not base64.
            m.state = DecodeBase64(r.String("state"));
            if (!m.state) r.Fail(Quoted("state") + " is not base64");
        }
        song.machines.push_back(std::move(m));
    });
    ForEachObject(root, "connections", name, base, [&](const Reader& r) {
        r.AllowOnly({"from", "to", "amp"});
        // The braced list evaluates from, to and amp left to right, so an entry missing both from
        // and to is reported as missing from.
        song.connections.push_back({r.String("from"), r.String("to"), r.Number("amp", -1e6, 1e6, 1.0)});
    });
    ForEachObject(root, "automation", name, base, [&](const Reader& r) {
        r.AllowOnly({"tick", "machine", "set", "attributes", "tracks"});
        AutomationSpec a;
        a.tick = r.Integer("tick", 0, MaxTick);
        a.machine = r.String("machine");
        a.set = r.Settings("set");
        a.attributes = r.Settings("attributes");
        if (r.Has("tracks")) a.tracks = static_cast<int>(r.Integer("tracks", 0, 256));
        song.automation.push_back(std::move(a));
    });
    // Commands use outputBase as their reader's base, so a relative 'output' resolves in the
    // output folder, not beside the song.
    ForEachObject(root, "commands", name, outputBase, [&](const Reader& r) {
        r.AllowOnly({"tick", "machine", "command", "output", "aux_channel", "drop_aux_channel"});
        CommandSpec c;
        // A missing tick or the text "end" leaves tick empty, meaning after the last tick; any
        // other text goes through Integer.
        if (r.Has("tick") && !(r.Raw("tick").is_string() && r.Raw("tick").get<std::string>() == "end"))
            c.tick = r.Integer("tick", 0, MaxTick);
        if (r.Has("drop_aux_channel")) {
            // A drop is its own kind of entry, so machine and command are refused alongside it.
            if (r.Has("machine") || r.Has("command")) r.Fail("'drop_aux_channel' goes without 'machine' and 'command'");
            c.dropAuxChannel = static_cast<int>(r.Integer("drop_aux_channel", 0, 1 << 20));
        } else {
            c.machine = r.String("machine");
            const Json& command = r.Raw("command");
            // A command may be a JSON integer, kept as its text as the settings are, or a
            // non-empty text.
            c.command = command.is_number_integer() ? command.dump() : r.String("command");
            if (r.Has("output")) c.output = r.OutputPath("output", rules);
            // -1 is allowed here, unlike the channel numbers of drops and aux feeds, which start
            // at 0.
            if (r.Has("aux_channel")) c.auxChannel = static_cast<int>(r.Integer("aux_channel", -1, 1 << 20));
        }
        song.commands.push_back(std::move(c));
    });
    ForEachObject(root, "aux", name, base, [&](const Reader& r) {
        r.AllowOnly({"channel", "from"});
        song.auxFeeds.push_back({static_cast<int>(r.Integer("channel", 0, 1 << 20)), r.String("from")});
    });
    ForEachObject(root, "outputs", name, outputBase, [&](const Reader& r) {
        r.AllowOnly({"file", "from", "format", "bits", "float", "channels"});
        OutputSpec o;
        // The file is resolved first because ReadFormat falls back on its extension.
        o.file = r.OutputPath("file", rules);
        o.from = r.String("from");
        // format is always set from here on, so OutputSpec's default is applied now rather than
        // later.
        o.format = ReadFormat(r, o.file);
        if (r.Has("channels")) o.channels = static_cast<int>(r.Integer("channels", 1, 2));
        song.outputs.push_back(std::move(o));
    });
    // Limits are checked on the finished Song, so each section's own errors are reported before
    // any limit error.
    CheckLimits(song, rules.limits, name);
    return song;
}

Song LoadSong(const fs::path& path, const fs::path& outputFolder, const SongRules& rules) {
    // The whole file is read as bytes; a folder and a path that cannot be opened get the same
    // message.
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || !in) throw HostError("song file " + Quoted(path.string()) + " does not exist");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseSong(text.str(), path, outputFolder, rules);
}

std::string SongTextWithStates(const fs::path& songFile, const SavedStates& states) {
    std::ifstream in(songFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) throw HostError("cannot read the song file " + Quoted(songFile.string()) + " again to save into it");
    // The file is read and parsed again rather than rebuilt from a Song, so keys a Song does not
    // hold, such as comment, survive, and ordered_json keeps the file's key order in the dump.
    Json root = ParseJson(text.str(), songFile.string());
    for (Json& machine : root["machines"]) {
        // Machines are matched by ParseSong's naming rule, 'name' or else 'machine'. Every machine
        // with that name receives the state, and a later entry in states for the same owner
        // overwrites an earlier one.
        const std::string name = machine.value("name", machine.value("machine", std::string()));
        for (const auto& [owner, bytes] : states) {
            if (owner != name) continue;
            // Empty bytes remove the state key rather than writing an empty text.
            if (bytes.empty())
                machine.erase("state");
            else
                machine["state"] = EncodeBase64(bytes);
        }
    }
    // Indented by two spaces, with a final newline.
    return root.dump(2) + "\n";
}

}  // namespace tickrack::host
