// tickrack._tickrack: the engine for the Python package. A Rack is one machine or a chain;
// the package's Machine and Chain classes (tickrack/__init__.py) are written on top of it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <map>

#include "engine/host_error.h"
#include "engine/parameter_lookup.h"
#include "rack.h"
#include "song_binding.h"

namespace py = pybind11;
using namespace tickrack::python;
using namespace tickrack;
using tickrack::engine::HostError;
using tickrack::engine::MachineNode;
using tickrack::engine::ParameterRef;

namespace {

// Holds the rack's lock; the Python lock is let go while waiting for it, so that a render
// running on another thread can finish.
struct RackLock {
    explicit RackLock(Rack& rack) {
        // The Python lock is released only while blocking on the mutex. It comes back when
        // `release` leaves scope at the end of the constructor, so the caller then holds both
        // locks. A render holding the rack mutex takes the Python lock back before it unlocks, so
        // waiting with the Python lock held would deadlock.
        py::gil_scoped_release release;
        lock = std::unique_lock<std::mutex>(rack.mutex());
    }
    std::unique_lock<std::mutex> lock;
};

// Each warning the engine gave, as a Python RuntimeWarning.
void RaiseWarnings(Rack& rack) {
    // Stack level 2 points each warning at the Python caller. A nonzero return means a warnings
    // filter turned the warning into an exception, and that exception is rethrown as the pending
    // Python error.
    for (const std::string& line : rack.TakeWarnings())
        if (PyErr_WarnEx(PyExc_RuntimeWarning, line.c_str(), 2) != 0) throw py::error_already_set();
}

// Strings are resolved through the machine's own text scale. bool is refused before the int test
// because a Python bool is an int, so True would otherwise pass as 1. Integers are widened to 64
// bits so that CheckValue does the range check.
int32_t ValueFor(Rack& rack, int machine, const ParameterRef& ref, const py::handle& value) {
    if (py::isinstance<py::str>(value)) return rack.ResolveValue(machine, ref, value.cast<std::string>());
    if (py::isinstance<py::bool_>(value) || !py::isinstance<py::int_>(value))
        throw py::type_error("a parameter value is a whole number or a text on the machine's scale");
    return rack.CheckValue(machine, ref, value.cast<int64_t>());
}

// A string is parsed as a whole number. Its error message names the attribute and the machine's
// label.
int64_t AttributeValue(Rack& rack, int machine, const std::string& key, const py::handle& value) {
    if (py::isinstance<py::str>(value))
        return tickrack::engine::ParseInteger(value.cast<std::string>(),
                                              "attribute " + tickrack::engine::Quoted(key) + " of " +
                                                  rack.Node(machine).label());
    if (py::isinstance<py::bool_>(value) || !py::isinstance<py::int_>(value))
        throw py::type_error("an attribute value is a whole number");
    return value.cast<int64_t>();
}

// Builds one dict per parameter, globals first and then track parameters, in parameterTable order.
// "index" is that position. The three text_ entries are the machine's own descriptions of its min,
// default and max.
py::list Parameters(Rack& rack, int machine) {
    MachineNode& node = rack.Node(machine);
    const MachineInfo& info = node.info();
    py::list list;
    for (int i = 0; i < info.globalParameterCount + info.trackParameterCount; ++i) {
        const ParameterInfo& p = *info.parameterTable[i];
        py::dict d;
        d["index"] = i;
        d["name"] = std::string(p.name);
        d["group"] = i < info.globalParameterCount ? "global" : "track";
        d["type"] = p.valueType == WordParameter ? "word" : "byte";
        d["min"] = p.minValue;
        d["max"] = p.maxValue;
        d["no_value"] = p.noValue;
        d["default"] = p.defaultValue;
        d["flags"] = p.flags;
        d["description"] = std::string(p.description != nullptr ? p.description : "");
        d["text_min"] = node.DescribeValue(i, p.minValue);
        d["text_default"] = node.DescribeValue(i, p.defaultValue);
        d["text_max"] = node.DescribeValue(i, p.maxValue);
        list.append(d);
    }
    return list;
}

// "value" is the set value, or the attribute's default if none was set, as Rack::Attribute
// chooses.
py::list Attributes(Rack& rack, int machine) {
    const MachineInfo& info = rack.Node(machine).info();
    py::list list;
    for (int a = 0; a < info.attributeCount; ++a) {
        const AttributeInfo& attribute = *info.attributeTable[a];
        py::dict d;
        d["index"] = a;
        d["name"] = std::string(attribute.name);
        d["min"] = attribute.minValue;
        d["max"] = attribute.maxValue;
        d["default"] = attribute.defaultValue;
        d["value"] = rack.Attribute(machine, a);
        list.append(d);
    }
    return list;
}

// Produces the plain-data form that AddWithSettings reads back. Values become (index, track,
// value) tuples and automation becomes (tick, index, track, value). tracks is None when never set.
// The machine's state is not included and travels separately.
py::dict Settings(Rack& rack, int machine) {
    const MachineSettings& s = rack.settings(machine);
    py::dict d;
    d["library"] = s.library->path().string();
    py::dict attributes;
    for (const auto& [index, value] : s.attributes) attributes[py::int_(index)] = value;
    d["attributes"] = attributes;
    d["tracks"] = s.tracks ? py::object(py::int_(*s.tracks)) : py::object(py::none());
    py::list values, automation;
    for (const auto& [key, value] : s.values) values.append(py::make_tuple(key.first, key.second, value));
    for (const Automation& a : s.automation) automation.append(py::make_tuple(a.tick, a.index, a.track, a.value));
    d["values"] = values;
    d["automation"] = automation;
    return d;
}

// Loads a machine and gives it the settings `d` (as Settings makes them) and `state`.
int AddWithSettings(Rack& rack, const py::dict& d, const py::object& state) {
    MachineSettings s;
    // The library path is looked up again through this rack's own search folders.
    s.library = rack.Find(d["library"].cast<std::string>());
    for (const auto& [index, value] : d["attributes"].cast<std::map<int, int32_t>>()) s.attributes[index] = value;
    if (!d["tracks"].is_none()) s.tracks = d["tracks"].cast<int>();
    for (const auto& t : d["values"].cast<std::vector<std::tuple<int, int, int32_t>>>())
        s.values[{std::get<0>(t), std::get<1>(t)}] = std::get<2>(t);
    for (const auto& t : d["automation"].cast<std::vector<std::tuple<int64_t, int, int, int32_t>>>())
        s.automation.push_back(Automation{std::get<0>(t), std::get<1>(t), std::get<2>(t), std::get<3>(t)});
    if (!state.is_none()) {
        // Python bytes cast to std::string keep embedded zero bytes, and they are then taken byte
        // for byte into the state.
        const std::string bytes = state.cast<std::string>();
        s.state = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    // AddCopy removes the new settings again if loading fails.
    return rack.AddCopy(s);
}

// Reads the caller's array where it lies, without copying. A PieceView records the data pointer
// and the strides in samples, so transposed and sliced views are read directly. Example: a
// C-ordered float32 array shaped (2, 100) has byte strides (400, 4), which give channelStride 100
// and frameStride 1.
py::array Process(Rack& rack, const py::array& audio, int rate, bool reset) {
    const bool isDouble = audio.dtype().is(py::dtype::of<double>());
    if (!isDouble && !audio.dtype().is(py::dtype::of<float>()))
        throw py::type_error("audio is a float32 or float64 array, not " + std::string(py::str(audio.dtype())));
    if (audio.ndim() != 1 && audio.ndim() != 2)
        throw py::value_error("audio is shaped (channels, frames) or (frames,)");
    PieceView piece;
    piece.data = audio.data();
    piece.isDouble = isDouble;
    const py::ssize_t item = audio.itemsize();
    for (py::ssize_t d = 0; d < audio.ndim(); ++d)
        if (audio.strides(d) % item != 0) throw py::value_error("audio's strides are not whole samples");
    if (audio.ndim() == 1) {
        piece.channels = 1;
        piece.frames = audio.shape(0);
        piece.frameStride = audio.strides(0) / item;
    } else {
        piece.channels = static_cast<int>(audio.shape(0));
        piece.frames = audio.shape(1);
        piece.channelStride = audio.strides(0) / item;
        piece.frameStride = audio.strides(1) / item;
    }
    // The lock is taken only after the array has been checked, so type and shape errors never wait
    // on another render.
    RackLock lock(rack);
    rack.Prepare(rate, piece.channels, reset);
    const int channels = rack.outputChannels();
    const py::ssize_t frames = piece.frames;
    // The result is always shaped (channels, frames) in the input's dtype. Its channel count comes
    // from the chain, which may differ from the input's.
    py::array result = isDouble ? py::array(py::array_t<double>({py::ssize_t{channels}, frames}))
                                : py::array(py::array_t<float>({py::ssize_t{channels}, frames}));
    PieceOut out{result.mutable_data(), isDouble, channels};
    {
        // The Python lock is let go for the render so other Python threads run meanwhile; the rack
        // lock stays held.
        py::gil_scoped_release release;
        rack.Process(piece, out);
    }
    // Warnings are raised only once the Python lock is back, since PyErr_WarnEx needs it.
    RaiseWarnings(rack);
    // Mono in and mono out gives a 1-D array, like the input. A mono input through a stereo chain
    // stays 2-D.
    if (audio.ndim() == 1 && channels == 1) return result.attr("reshape")(frames);
    return result;
}

}  // namespace

PYBIND11_MODULE(_tickrack, m) {
    m.doc() = "The tickrack engine: machines on NumPy arrays";
    // Each HostError reaches Python as _tickrack.Error, a subclass of ValueError.
    py::register_exception<HostError>(m, "Error", PyExc_ValueError);

    py::class_<Rack>(m, "Rack")
        .def(py::init<std::vector<std::string>, int, int, bool>(), py::arg("machines"), py::arg("bpm"),
             py::arg("ticks_per_beat"), py::arg("ftz"))
        .def("add", [](Rack& r, const std::string& what) { RackLock l(r); return r.Add(what); })
        .def("add_settings", [](Rack& r, const py::dict& d, const py::object& state) {
            RackLock l(r);
            return AddWithSettings(r, d, state);
        })
        .def("__len__", &Rack::size)
        .def_property_readonly("search_dirs", &Rack::searchDirs)
        .def_property_readonly("bpm", &Rack::bpm)
        .def_property_readonly("ticks_per_beat", &Rack::ticksPerBeat)
        .def_property_readonly("ftz", &Rack::flushDenormals)
        .def("set_timing", [](Rack& r, int bpm, int tpb) { RackLock l(r); r.SetTiming(bpm, tpb); })
        .def("settings", [](Rack& r, int i) { RackLock l(r); return Settings(r, i); })
        .def("library", [](Rack& r, int i) { return r.settings(i).library->path().string(); })
        .def("names", [](Rack& r, int i) {
            RackLock l(r);
            const MachineInfo& info = r.Node(i).info();
            // Returns (folder, short name, display name, whether it is a control machine).
            return py::make_tuple(r.settings(i).library->folder(), std::string(info.shortName),
                                  std::string(info.displayName), info.machineType == ControlMachine);
        })
        .def("parameters", [](Rack& r, int i) { RackLock l(r); return Parameters(r, i); })
        .def("attributes", [](Rack& r, int i) { RackLock l(r); return Attributes(r, i); })
        .def("find_parameter", [](Rack& r, int i, const std::string& key) {
            RackLock l(r);
            const ParameterRef ref = r.FindParameter(i, key);
            // Returns (parameter index, track).
            return py::make_tuple(ref.index, ref.track);
        })
        .def("set_parameter", [](Rack& r, int i, const std::string& key, const py::object& value) {
            RackLock l(r);
            const ParameterRef ref = r.FindParameter(i, key);
            // The value is checked against the same parameter that FindParameter picked.
            // SetParameter then records it and schedules it for the next tick.
            r.SetParameter(i, ref, ValueFor(r, i, ref, value));
        })
        .def("get_parameter", [](Rack& r, int i, const std::string& key) {
            RackLock l(r);
            // Reports the last value given by set_parameter or the parameter's default. Automation
            // is not reflected, since Rack::Parameter reads only the recorded values.
            return r.Parameter(i, r.FindParameter(i, key));
        })
        .def("resolve", [](Rack& r, int i, const std::string& key, const py::object& value) {
            RackLock l(r);
            return ValueFor(r, i, r.FindParameter(i, key), value);
        })
        .def("describe", [](Rack& r, int i, const std::string& key, int value) {
            RackLock l(r);
            // Only the parameter index is used; the track in the key does not change the text.
            return r.DescribeValue(i, r.FindParameter(i, key).index, value);
        })
        .def("automate", [](Rack& r, int i, const std::string& key, const py::dict& changes) {
            RackLock l(r);
            const ParameterRef ref = r.FindParameter(i, key);
            std::vector<Automation> list;
            // Every value is resolved before Automate is called, so one bad value adds none of the
            // changes.
            for (const auto& [tick, value] : changes) {
                if (!py::isinstance<py::int_>(tick)) throw py::type_error("automation ticks are whole numbers");
                list.push_back(Automation{tick.cast<int64_t>(), ref.index, ref.track, ValueFor(r, i, ref, value)});
            }
            r.Automate(i, list);
        })
        .def("clear_automation", [](Rack& r, int i) { RackLock l(r); r.ClearAutomation(i); })
        .def("set_attribute", [](Rack& r, int i, const std::string& key, const py::object& value) {
            RackLock l(r);
            r.SetAttribute(i, r.FindAttribute(i, key), AttributeValue(r, i, key, value));
        })
        .def("get_attribute", [](Rack& r, int i, const std::string& key) {
            RackLock l(r);
            return r.Attribute(i, r.FindAttribute(i, key));
        })
        .def("set_tracks", [](Rack& r, int i, int n) { RackLock l(r); r.SetTracks(i, n); })
        .def("get_tracks", [](Rack& r, int i) { RackLock l(r); return r.Tracks(i); })
        .def("command", [](Rack& r, int i, const std::string& entry, std::optional<int> aux) {
            RackLock l(r);
            // The command runs with the rack lock held and the Python lock released. It returns
            // whatever text the command printed.
            py::gil_scoped_release release;
            return r.Command(i, entry, aux);
        }, py::arg("machine"), py::arg("entry"), py::arg("aux_channel") = py::none())
        .def("menu", [](Rack& r, int i) { RackLock l(r); return tickrack::engine::MenuEntries(r.Node(i).info()); })
        .def("save", [](Rack& r, int i) {
            RackLock l(r);
            const std::vector<uint8_t> bytes = r.Save(i);
            // These bytes are what add_settings accepts back as `state`.
            return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        })
        .def("info", [](Rack& r, int i) { RackLock l(r); return r.Info(i); })
        .def("process", &Process, py::arg("audio"), py::arg("sample_rate"), py::arg("reset") = false)
        .def("process_file", [](Rack& r, const std::string& input, const std::string& output) {
            RackLock l(r);
            std::string written;
            {
                py::gil_scoped_release release;
                // The Python lock is released for reading, rendering and writing the files.
                written = r.ProcessFile(input, output);
            }
            RaiseWarnings(r);
            return written;
        })
        .def("reset", [](Rack& r) { RackLock l(r); r.Reset(); })
        .def_property_readonly("tick", [](Rack& r) { RackLock l(r); return r.tick(); })
        .def_property_readonly("next_tick", [](Rack& r) { RackLock l(r); return r.nextTick(); })
        .def_property_readonly("frames_rendered", [](Rack& r) { RackLock l(r); return r.framesRendered(); })
        .def_property_readonly("samples_per_tick", [](Rack& r) { RackLock l(r); return r.samplesPerTick(); })
        .def("take_texts", [](Rack& r) { RackLock l(r); return r.TakeTexts(); });

    // Song bindings are registered in the same module.
    BindSongs(m);
}
