/*
 * Parses scene JSON in two stages: a SAX pass builds the document and notes repeated keys, then
 * Parser walks it, builds the object tree and expands prefab instances in place. ReadSceneFile
 * feeds ParseScene, and Parser recurses through Object, Instance and Children, asking the
 * PrefabSource for prefab texts on the way. Problems are added to the SceneData's faults and
 * parsing goes on where it can. The tree does not copy field values or file names: it points into
 * `docs` and `files`, which must stay alive and unchanged. Code that renames or adds objects calls
 * ForgetIndex before names are looked up again.
 */
#include "scene/scene_data.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/log.h"

namespace ds {

using nlohmann::json;

std::string FormatFault(const Fault& f) {
    // Keys, names and type names come from the data file: shown safe, and a runaway one cut.
    constexpr std::size_t kLongest = 400;
    return fmt::format("{}:{}: {}", Printable(f.file, kLongest),
                       f.pointer.empty() ? "/" : Printable(f.pointer, kLongest),
                       Printable(f.message, kLongest));
}

// Escapes in one pass over the input, so the '~' written for a '/' is not escaped again: "a/b~c"
// becomes "a~1b~0c". A key that holds a slash thus stays one token of a pointer.
std::string PointerToken(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

const ObjectData* ObjectData::Child(std::string_view n) const {
    for (const auto& c : children)
        if (c->name == n) return c.get();
    return nullptr;
}

std::string ObjectData::Path() const {
    return (parent ? parent->Path() : std::string()) + "/" + name;
}

// Defaulted here and not in the header because the header only forward-declares nlohmann's json,
// and destroying the unique_ptrs in `docs` needs the complete type.
SceneData::SceneData() = default;
SceneData::~SceneData() = default;

void SceneData::AddFault(const Where& w, std::string message) {
    // Copies the file name, so the fault does not depend on the Where. Without a file in it the
    // scene's own name is used; file() reads files.front(), so `files` must already hold an entry.
    faults.push_back({w.file ? *w.file : file(), w.pointer, std::move(message)});
}

void SceneData::AddWarning(const Where& w, std::string message) {
    warnings.push_back({w.file ? *w.file : file(), w.pointer, std::move(message)});
}

// Walks the path one name at a time with two pieces of state: `cur` is the object reached, and
// `atRoots` means the walk stands above the roots, where the next name is looked up in the root
// list. From a root object A, "../B" first sets `atRoots` because A has no parent, then finds B
// among the roots; "../.." fails at the second step.
const ObjectData* SceneData::Resolve(const ObjectData* from, std::string_view path,
                                     std::string* why) const {
    auto fail = [&](std::string m) -> const ObjectData* {
        if (why) *why = std::move(m);
        return nullptr;
    };
    if (path.empty()) return fail("an empty path names no object");
    const ObjectData* cur = from;
    bool atRoots = false;
    if (path.front() == '/') {
        atRoots = true;
        cur = nullptr;
        path.remove_prefix(1);
        if (path.empty()) return fail("'/' names no object");
    }
    std::string_view rest = path;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) return fail(fmt::format("path '{}' has an empty name", path));
        if (part == ".") {
            if (atRoots) return fail(fmt::format("path '/{}' starts with '.'", path));
            continue;
        }
        if (part == "..") {
            if (atRoots || !cur) return fail(fmt::format("path '{}' goes above the roots", path));
            cur = cur->parent;
            if (!cur) atRoots = true;
            continue;
        }
        const ObjectData* next = ChildOf(atRoots ? nullptr : cur, part);
        if (!next)
            return fail(fmt::format("no object '{}' {}", part,
                                    atRoots ? std::string("among the roots")
                                            : "under '" + (cur ? cur->Path() : "?") + "'"));
        cur = next;
        atRoots = false;
    }
    // A path such as ".." from a root object ends here: it climbs to the level above the roots,
    // which is no object.
    if (atRoots || !cur) return fail(fmt::format("path '{}' names no object", path));
    return cur;
}

// Though const, it fills `wide_` on first use, so two threads may not call it on one scene at
// once. Short lists are scanned; a list of 32 or more is hashed once, keyed by its parent, with
// nullptr for the roots.
const ObjectData* SceneData::ChildOf(const ObjectData* parent, std::string_view name) const {
    const auto& list = parent ? parent->children : roots;
    constexpr std::size_t kWide = 32;
    if (list.size() < kWide) {
        for (const auto& c : list)
            if (c->name == name) return c.get();
        return nullptr;
    }
    // Parsing is over once references resolve, so the index stays valid.
    auto [it, fresh] = wide_.try_emplace(parent);
    // try_emplace keeps the first child of a repeated name, the same one the scan above returns.
    // The keys are views into the objects' own names, so a rename or an added child leaves the
    // index stale until ForgetIndex.
    if (fresh)
        for (const auto& c : list) it->second.try_emplace(c->name, c.get());
    auto f = it->second.find(name);
    return f == it->second.end() ? nullptr : f->second;
}

// Reads at most the size found up front: a file that grows meanwhile is cut there, and one that
// shrinks gives the bytes it still had, since a short read sets eof and gcount holds the real
// count. An empty file gives an empty text, not nullopt.
std::optional<std::string> ReadTextFile(const std::filesystem::path& path, std::size_t limit) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > limit) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (!in && !in.eof()) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

namespace {

// Without '.' or '/' a name taken from scene data cannot climb out of the prefab directory or
// reach into a folder below it. The ranges are written out so that the result does not depend on
// the locale; bytes of non-ASCII characters are refused.
bool SafeName(std::string_view n) {
    if (n.empty() || n.size() > 128) return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

}  // namespace

PrefabSource PrefabDirectory(std::filesystem::path dir) {
    // The returned function owns its copy of `dir`, so it may outlive the caller's path. A refused
    // name gives nullopt just as a missing file does, and the parser reports both as 'no prefab'.
    return [dir = std::move(dir)](std::string_view name) -> std::optional<std::string> {
        if (!SafeName(name)) return std::nullopt;
        return ReadTextFile(dir / (std::string(name) + ".json"));
    };
}

const char* TypeWord(const nlohmann::json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::object:
            return "an object";
        case json::value_t::array:
            return "a list";
        case json::value_t::string:
            return "a text";
        case json::value_t::boolean:
            return "true/false";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "an integer";
        case json::value_t::number_float:
            return "a number";
        default:
            return "binary data";
    }
}

PrefabSource PrefabsNextTo(const std::filesystem::path& sceneFile) {
    // The '..' is left for the file system to follow. A bare file name has an empty parent path,
    // so its prefabs are looked for in ../prefabs from the working directory.
    return PrefabDirectory(sceneFile.parent_path() / ".." / "prefabs");
}

namespace {

// Builds the document as nlohmann's own DOM parser does, and also reports every key an object
// holds twice: the library would keep the last one without a word.
class DomWithDuplicates {
  public:
    using string_t = json::string_t;
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using binary_t = json::binary_t;

    explicit DomWithDuplicates(json& root) : root_(root) {}
    std::vector<std::pair<std::string, std::string>> duplicates;  // JSON pointer, key
    std::string error;                                            // the parser's message

    bool null() { return Put(nullptr); }
    bool boolean(bool v) { return Put(v); }
    bool number_integer(number_integer_t v) { return Put(v); }
    bool number_unsigned(number_unsigned_t v) { return Put(v); }
    bool number_float(number_float_t v, const string_t&) { return Put(v); }
    bool string(string_t& v) { return Put(std::move(v)); }
    bool binary(binary_t& v) { return Put(json::binary(std::move(v))); }
    bool start_object(std::size_t) { return Open(json::object()); }
    bool start_array(std::size_t) { return Open(json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    // Runs before the key's value is read, so `contains` sees only the earlier keys of this
    // object. A repeated key is noted, and its new value then replaces the old one in Place, as
    // the library itself would do.
    bool key(string_t& k) {
        Frame& f = open_.back();
        if (f.value->contains(k)) duplicates.emplace_back(PointerTo(k), k);
        f.key = std::move(k);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = e.what();
        return false;
    }

  private:
    // An open object or array. `value` stays valid while the frame is open: its parent gets no
    // further elements until this one closes, so a growing list cannot move it, and the root has a
    // fixed address.
    struct Frame {
        json* value;
        std::string key;  // an object's key being read
    };

    // Stores the value where the parser now stands and returns its new address, which Open keeps
    // as the next frame: at the root, at the end of the open list, or under the key that key()
    // saved last.
    json* Place(json v) {
        if (open_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& f = open_.back();
        if (f.value->is_array()) {
            f.value->push_back(std::move(v));
            return &f.value->back();
        }
        json& slot = (*f.value)[f.key];
        slot = std::move(v);
        return &slot;
    }
    bool Put(json v) {
        Place(std::move(v));
        return true;
    }
    bool Open(json v) {
        open_.push_back({Place(std::move(v)), {}});
        return true;
    }
    bool Close() {
        open_.pop_back();
        return true;
    }
    // The pointer of `key` in the innermost open object; an open child is its parent's last.
    std::string PointerTo(std::string_view key) const {
        // For {"a":[{"b":1,"b":2}]} the frames are the root object at key a, the list with one
        // element so far, and the inner object. The first two give "/a" and "/0", and the repeated
        // key makes it "/a/0/b".
        std::string p;
        for (std::size_t i = 0; i + 1 < open_.size(); ++i)
            p += "/" + (open_[i].value->is_array() ? std::to_string(open_[i].value->size() - 1)
                                                   : PointerToken(open_[i].key));
        return p + "/" + PointerToken(key);
    }

    json& root_;
    std::vector<Frame> open_;
};

// Parses JSON text; a duplicate key is a fault at its pointer, a syntax error one fault at "".
std::unique_ptr<json> ParseJson(std::string_view text, SceneData& d, const std::string* file) {
    auto doc = std::make_unique<json>();
    DomWithDuplicates dom(*doc);
    if (!json::sax_parse(text, &dom)) {
        // Syntax errors and numbers out of range; the library's message carries the place.
        std::string what = dom.error;
        // Cuts the library's bracketed exception id off a syntax error. The message for a number
        // out of range has no "parse error" in it and is kept whole.
        if (auto p = what.find("parse error"); p != std::string::npos) what = what.substr(p);
        d.AddFault({file, ""}, "not valid JSON: " + what);
        return nullptr;
    }
    for (const auto& [pointer, key] : dom.duplicates)
        d.AddFault(
            {file, pointer},
            fmt::format("key '{}' is given twice in one object; each key is given once", key));
    return doc;
}

// Walks one scene document and fills `d_`. An entry that cannot become an object is left out, and
// a bad value leaves the earlier or default one in place, so checking goes on past a fault.
class Parser {
  public:
    Parser(SceneData& d, const PrefabSource& prefabs) : d_(d), prefabs_(prefabs) {}

    void Scene(const json& doc, const std::string* file) {
        Where top{file, ""};
        if (!doc.is_object()) {
            d_.AddFault(top, fmt::format("a scene file holds an object, not {}", TypeWord(doc)));
            return;
        }
        for (const auto& [k, v] : doc.items())
            if (k != "objects" && k != "scene")
                d_.AddFault({file, "/" + PointerToken(k)}, fmt::format("unknown key '{}'", k));
        if (auto it = doc.find("scene"); it != doc.end() && !it->is_string())
            d_.AddFault({file, "/scene"}, "the scene name must be a text");
        auto it = doc.find("objects");
        if (it == doc.end()) {
            d_.AddFault(top, "a scene needs an 'objects' list");
            return;
        }
        if (!it->is_array()) {
            d_.AddFault({file, "/objects"}, "'objects' must be a list");
            return;
        }
        for (std::size_t i = 0; i < it->size(); ++i) {
            Where w{file, fmt::format("/objects/{}", i)};
            if (auto o = Object((*it)[i], w, nullptr, 0)) d_.roots.push_back(std::move(o));
        }
        d_.ForgetIndex();
    }

  private:
    std::unique_ptr<ObjectData> Object(const json& j, const Where& w, ObjectData* parent,
                                       int depth) {
        if (!j.is_object()) {
            d_.AddFault(w, fmt::format("an object entry must be an object, not {}", TypeWord(j)));
            return nullptr;
        }
        // Depths 0 to 63 pass, so a chain may hold 64 objects. The test comes before the recursion
        // into children and so also limits the call stack.
        if (depth >= kMaxObjectDepth) {
            d_.AddFault(w, fmt::format("objects nest deeper than {}", kMaxObjectDepth));
            return nullptr;
        }
        // The counter keeps rising past the limit, and only the step to 200001 adds a fault, so an
        // oversized scene gives one message and not one for each further entry.
        if (++d_.objectCount > kMaxObjects) {
            if (d_.objectCount == kMaxObjects + 1)
                d_.AddFault(w, fmt::format("a scene holds at most {} objects", kMaxObjects));
            return nullptr;
        }
        if (j.contains("prefab")) return Instance(j, w, parent, depth);

        auto o = std::make_unique<ObjectData>();
        o->parent = parent;
        o->where = w;
        for (const auto& [k, v] : j.items()) {
            if (k == "name" || k == "tag" || k == "layer" || k == "active" || k == "transform" ||
                k == "components" || k == "children")
                continue;
            d_.AddFault(Sub(w, k), fmt::format("unknown key '{}' in an object", k));
        }
        // An entry without a usable name still becomes an object, with an empty name, so faults in
        // its components and children are found in the same run.
        auto name = j.find("name");
        if (name == j.end())
            d_.AddFault(w, "an object needs a 'name'");
        else if (!name->is_string())
            d_.AddFault(Sub(w, "name"), "'name' must be a text");
        else
            o->name = name->get<std::string>();
        Header(j, w, *o);
        Components(j, w, *o);
        Children(j, w, *o, depth);
        return o;
    }

    // tag, layer, active, transform: shared by plain objects, prefab instances and overrides.
    void Header(const json& j, const Where& w, ObjectData& o) {
        // Changes only what the JSON gives. That lets Instance and Overrides run this over an
        // object already filled from the prefab: a missing or faulty key keeps the prefab's value.
        if (auto it = j.find("tag"); it != j.end()) {
            if (it->is_string())
                o.tag = it->get<std::string>();
            else
                d_.AddFault(Sub(w, "tag"), "'tag' must be a text");
        }
        if (auto it = j.find("layer"); it != j.end()) {
            // Compared as 64 bits before narrowing: 4294967299 would become 3 as an int and pass.
            // An unsigned value beyond the int64 range turns negative and is refused by the first
            // test.
            if (it->is_number_integer() && it->get<std::int64_t>() >= 0 &&
                it->get<std::int64_t>() <= 31)
                o.layer = it->get<int>();
            else
                d_.AddFault(Sub(w, "layer"), "'layer' must be an integer from 0 to 31");
        }
        if (auto it = j.find("active"); it != j.end()) {
            if (it->is_boolean())
                o.active = it->get<bool>();
            else
                d_.AddFault(Sub(w, "active"), "'active' must be true or false");
        }
        if (auto it = j.find("transform"); it != j.end()) Transform(*it, Sub(w, "transform"), o);
    }

    void Transform(const json& t, const Where& w, ObjectData& o) {
        if (!t.is_object()) {
            d_.AddFault(w, "'transform' must be an object");
            return;
        }
        for (const auto& [k, v] : t.items()) {
            Vec3* dst = k == "position"   ? &o.position
                        : k == "rotation" ? &o.rotation
                        : k == "scale"    ? &o.scale
                                          : nullptr;
            if (!dst) {
                d_.AddFault(Sub(w, k), fmt::format("unknown key '{}' in a transform", k));
                continue;
            }
            if (!ReadVec3(v, *dst))
                d_.AddFault(Sub(w, k), fmt::format("'{}' must be a list of 3 numbers", k));
        }
    }

    void Components(const json& j, const Where& w, ObjectData& o) {
        auto it = j.find("components");
        if (it == j.end()) return;
        Where lw = Sub(w, "components");
        if (!it->is_array()) {
            d_.AddFault(lw, "'components' must be a list");
            return;
        }
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& c = (*it)[i];
            Where cw{lw.file, fmt::format("{}/{}", lw.pointer, i)};
            if (!c.is_object()) {
                d_.AddFault(cw, "a component entry must be an object");
                continue;
            }
            ComponentData cd;
            cd.where = cw;
            // `ok` puts off dropping the entry until its other keys are checked, so a missing type
            // and a bad 'enabled' are reported together.
            bool ok = true;
            for (const auto& [k, v] : c.items())
                if (k != "type" && k != "enabled" && k != "fields") {
                    d_.AddFault(Sub(cw, k), fmt::format("unknown key '{}' in a component", k));
                }
            auto type = c.find("type");
            if (type == c.end() || !type->is_string()) {
                d_.AddFault(cw, "a component needs a 'type' text");
                ok = false;
            } else {
                cd.type = type->get<std::string>();
            }
            if (auto e = c.find("enabled"); e != c.end()) {
                if (e->is_boolean())
                    cd.enabled = e->get<bool>();
                else
                    d_.AddFault(Sub(cw, "enabled"), "'enabled' must be true or false");
            }
            // The layer points into the parsed document, which `docs` keeps alive. It is the
            // component's lowest layer; overrides append theirs after it and win.
            if (auto f = c.find("fields"); f != c.end()) {
                if (f->is_object())
                    cd.layers.push_back({&*f, Sub(cw, "fields")});
                else
                    d_.AddFault(Sub(cw, "fields"), "'fields' must be an object");
            }
            if (!ok) continue;
            ++d_.componentCount;
            o.components.push_back(std::move(cd));
        }
    }

    void Children(const json& j, const Where& w, ObjectData& o, int depth) {
        auto it = j.find("children");
        if (it == j.end()) return;
        Where lw = Sub(w, "children");
        if (!it->is_array()) {
            d_.AddFault(lw, "'children' must be a list");
            return;
        }
        for (std::size_t i = 0; i < it->size(); ++i) {
            Where cw{lw.file, fmt::format("{}/{}", lw.pointer, i)};
            if (auto c = Object((*it)[i], cw, &o, depth + 1)) o.children.push_back(std::move(c));
        }
    }

    // {"prefab": "Name", "name": ..., "transform": ..., "overrides": {"Child/Path": {...}}}
    std::unique_ptr<ObjectData> Instance(const json& j, const Where& w, ObjectData* parent,
                                         int depth) {
        const json& p = j["prefab"];
        if (!p.is_string()) {
            d_.AddFault(Sub(w, "prefab"), "'prefab' must be a prefab name");
            return nullptr;
        }
        std::string name = p.get<std::string>();
        for (const auto& [k, v] : j.items())
            if (k != "prefab" && k != "name" && k != "tag" && k != "layer" && k != "active" &&
                k != "transform" && k != "overrides")
                d_.AddFault(Sub(w, k), fmt::format("unknown key '{}' in a prefab instance", k));
        // `stack_` holds the prefabs being expanded now. A inside B inside A is refused at the
        // inner A, while two instances of A side by side are fine because the first is popped
        // before the second starts.
        if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
            d_.AddFault(Sub(w, "prefab"), fmt::format("prefab '{}' contains itself", name));
            return nullptr;
        }
        const json* doc = Prefab(name, Sub(w, "prefab"));
        if (!doc) return nullptr;
        stack_.push_back(name);
        --d_.objectCount;  // the prefab's root stands for this entry
        // Takes the same `depth` and `parent` as the entry, since the prefab's root stands in its
        // place. Pointers start again at "" in the prefab's file, so a fault further down names
        // that file.
        auto o = Object(*doc, {prefabFile_[name], ""}, parent, depth);
        stack_.pop_back();
        if (!o) return nullptr;
        // Later faults on the instance itself point at this entry, while its children and
        // components keep their places in the prefab file. The instance's own keys are applied
        // next and the overrides after them, so an override of "." has the last word.
        o->where = w;
        if (auto n = j.find("name"); n != j.end()) {
            if (n->is_string())
                o->name = n->get<std::string>();
            else
                d_.AddFault(Sub(w, "name"), "'name' must be a text");
        }
        Header(j, w, *o);
        if (auto ov = j.find("overrides"); ov != j.end())
            Overrides(*ov, Sub(w, "overrides"), *o, depth);
        return o;
    }

    const json* Prefab(const std::string& name, const Where& w) {
        // Each prefab is parsed at most once and its document is shared by all its instances. A
        // text that does not parse is cached as nullptr, so its syntax fault is given once; a
        // prefab that is not found is not cached and is a fault at each use.
        if (auto it = prefabDoc_.find(name); it != prefabDoc_.end()) return it->second;
        std::optional<std::string> text;
        if (prefabs_) text = prefabs_(name);
        if (!text) {
            d_.AddFault(w, fmt::format("no prefab '{}'", name));
            return nullptr;
        }
        d_.files.push_back("prefabs/" + name + ".json");
        // `files` is a deque, so adding at its end does not move the strings that earlier Where
        // pointers refer to.
        const std::string* file = &d_.files.back();
        auto doc = ParseJson(*text, d_, file);
        if (!doc) {
            prefabDoc_[name] = nullptr;
            return nullptr;
        }
        const json* out = doc.get();
        d_.docs.push_back(std::move(doc));
        prefabDoc_[name] = out;
        prefabFile_[name] = file;
        return out;
    }

    void Overrides(const json& ov, const Where& w, ObjectData& root, int depth) {
        if (!ov.is_object()) {
            d_.AddFault(w, "'overrides' must be an object of object paths");
            return;
        }
        // nlohmann's default object is sorted by key, and that is the order used here: an entry
        // sees the names and children that earlier ones changed.
        for (const auto& [path, body] : ov.items()) {
            Where ow = Sub(w, path);
            ObjectData* target = &root;
            if (!path.empty() && path.front() == '/') {
                d_.AddFault(ow, "an override path is relative to the prefab's root");
                continue;
            }
            if (path == ".." || path.starts_with("../") || path.find("/..") != std::string::npos) {
                d_.AddFault(ow, "an override path stays inside the prefab");
                continue;
            }
            if (!path.empty() && path != ".") {
                std::string why;
                target = const_cast<ObjectData*>(d_.Resolve(&root, path, &why));
                if (!target) {
                    d_.AddFault(ow, "override of a missing object: " + why);
                    continue;
                }
            }
            if (!body.is_object()) {
                d_.AddFault(ow, "an override must be an object");
                continue;
            }
            for (const auto& [k, v] : body.items())
                if (k != "name" && k != "tag" && k != "layer" && k != "active" &&
                    k != "transform" && k != "fields" && k != "components" && k != "children")
                    d_.AddFault(Sub(ow, k), fmt::format("unknown key '{}' in an override", k));
            if (auto n = body.find("name"); n != body.end()) {
                if (n->is_string())
                    target->name = n->get<std::string>();
                else
                    d_.AddFault(Sub(ow, "name"), "'name' must be a text");
            }
            Header(body, ow, *target);
            // Field overrides go before added components, so they reach only components that the
            // object already had.
            if (auto f = body.find("fields"); f != body.end())
                FieldOverrides(*f, Sub(ow, "fields"), *target);
            Components(body, ow, *target);
            // Added children count their depth from the top of the scene: with the instance at
            // depth 2, the target "A/B" is at 4 and its new children are at 5.
            int targetDepth = depth;
            for (const ObjectData* p = target; p != &root && p; p = p->parent) ++targetDepth;
            Children(body, ow, *target, targetDepth);
            // The target may have a new name or new children, which the next entry's Resolve must
            // see.
            d_.ForgetIndex();
        }
    }

    void FieldOverrides(const json& f, const Where& w, ObjectData& target) {
        if (!f.is_object()) {
            d_.AddFault(w, "'fields' of an override must be an object of component types");
            return;
        }
        for (const auto& item : f.items()) {
            const std::string& type = item.key();
            const json& fields = item.value();
            Where fw = Sub(w, type);
            // Takes the first component of the type; a second one of the same type is not reached
            // by a field override.
            auto it = std::find_if(target.components.begin(), target.components.end(),
                                   [&](const ComponentData& c) { return c.type == type; });
            if (it == target.components.end()) {
                d_.AddFault(fw, fmt::format("'{}' has no component {}", target.name, type));
                continue;
            }
            if (!fields.is_object()) {
                d_.AddFault(fw, "overridden fields must be an object");
                continue;
            }
            it->layers.push_back({&fields, fw});
        }
    }

    // Writes `out` only when all three numbers pass, so a faulty list leaves the old vector whole.
    // The range test is done in double: 1e39 is finite there but does not fit a float.
    static bool ReadVec3(const json& v, Vec3& out) {
        if (!v.is_array() || v.size() != 3) return false;
        float c[3];
        for (int i = 0; i < 3; ++i) {
            if (!v[static_cast<std::size_t>(i)].is_number()) return false;
            double d = v[static_cast<std::size_t>(i)].get<double>();
            if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
            c[i] = static_cast<float>(d);
        }
        out = Vec3{c[0], c[1], c[2]};
        return true;
    }

    static Where Sub(const Where& w, std::string_view key) {
        return {w.file, w.pointer + "/" + PointerToken(key)};
    }

    SceneData& d_;
    const PrefabSource& prefabs_;
    std::vector<std::string> stack_;
    std::unordered_map<std::string, const json*> prefabDoc_;
    std::unordered_map<std::string, const std::string*> prefabFile_;
};

}  // namespace

// Returns a SceneData on every path, never nullptr; `faults` tells whether it can be used. The
// name goes into `files` first because file() and the places below read it from there.
std::unique_ptr<SceneData> ParseScene(std::string_view text, std::string fileName,
                                      const PrefabSource& prefabs) {
    auto d = std::make_unique<SceneData>();
    d->files.push_back(std::move(fileName));
    const std::string* file = &d->files.front();
    if (text.size() > kMaxSceneBytes) {
        d->AddFault({file, ""}, fmt::format("larger than {} bytes", kMaxSceneBytes));
        return d;
    }
    // nlohmann's lexer reads a NUL between tokens as the end of input, so anything after one would
    // be left out without a fault.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        d->AddFault({file, ""}, fmt::format("holds a NUL byte at offset {}", nul));
        return d;
    }
    auto doc = ParseJson(text, *d, file);
    if (!doc) return d;
    const json* root = doc.get();
    d->docs.push_back(std::move(doc));
    Parser(*d, prefabs).Scene(*root, file);
    return d;
}

std::unique_ptr<SceneData> ReadSceneFile(const std::filesystem::path& path,
                                         const PrefabSource& prefabs) {
    auto text = ReadTextFile(path);
    if (!text) {
        auto d = std::make_unique<SceneData>();
        d->files.push_back(path.string());
        d->AddFault({&d->files.front(), ""},
                    "cannot read the file (missing, not a file, or too large)");
        return d;
    }
    return ParseScene(*text, path.string(), prefabs);
}

}  // namespace ds
