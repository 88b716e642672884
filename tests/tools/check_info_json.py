"""Checks the shape of `ostrel-info --json`, with python3's own json module.

Usage: check_info_json.py FILE [--device NAME] [--backend NAME] [--fallback]
                              [--no-libsndfile] [--capture-device]
Exits 0 when FILE holds one JSON object of the report's shape (and what the
options ask for); otherwise prints each problem on standard error and exits 1.
"""

import json
import os
import sys

problems = []


def need(condition, what):
    if not condition:
        problems.append(what)


def is_text(value, empty=False):
    return isinstance(value, str) and (empty or value != "")


def is_text_or_null(value):
    return value is None or is_text(value)


def is_count(value):
    # bool is an int to Python; a count must not be one.
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def keys(obj, where, expected):
    need(isinstance(obj, dict), f"{where} is no object")
    if isinstance(obj, dict):
        need(set(obj) == set(expected), f"{where} has members {sorted(obj)}, not {sorted(expected)}")


def check(report, options):
    keys(report, "the report", ["ostrel", "device", "openal", "hrtf", "efx", "sample_formats", "file_kinds",
                                "libsndfile", "decoding_libraries"])

    ostrel = report.get("ostrel", {})
    keys(ostrel, "ostrel", ["version", "vendor"])
    need(is_text(ostrel.get("version")) and ostrel["version"][0].isdigit(), "ostrel.version")
    need(is_text(ostrel.get("vendor")), "ostrel.vendor")

    device = report.get("device", {})
    keys(device, "device", ["opened", "default_output", "fallback", "fallback_reason", "outputs", "captures",
                            "default_capture"])
    need(is_text(device.get("opened")), "device.opened")
    need(is_text(device.get("default_output"), empty=True), "device.default_output")
    need(isinstance(device.get("fallback"), bool), "device.fallback")
    if device.get("fallback"):
        need(is_text(device.get("fallback_reason")), "device.fallback_reason on a fallback")
    else:
        need(device.get("fallback_reason") is None, "device.fallback_reason without a fallback")
    for name in ("outputs", "captures"):
        need(isinstance(device.get(name), list) and all(is_text(d) for d in device.get(name, [])),
             f"device.{name}")
    need(is_text_or_null(device.get("default_capture")), "device.default_capture")

    openal = report.get("openal", {})
    keys(openal, "openal", ["vendor", "version", "renderer", "alc_version", "frequency", "mono_sources",
                            "stereo_sources", "backend", "extensions"])
    need(is_text_or_null(openal.get("backend")), "openal.backend")
    for name in ("vendor", "version", "renderer"):
        need(is_text(openal.get(name)), f"openal.{name}")
    alc = openal.get("alc_version", "")
    need(is_text(alc) and alc.replace(".", "", 1).isdigit(), "openal.alc_version")
    need(is_count(openal.get("frequency")) and openal["frequency"] > 0, "openal.frequency")
    need(is_count(openal.get("mono_sources")), "openal.mono_sources")
    need(is_count(openal.get("stereo_sources")), "openal.stereo_sources")
    need(isinstance(openal.get("extensions"), list) and all(is_text(e) for e in openal.get("extensions", [])),
         "openal.extensions")

    hrtf = report.get("hrtf", {})
    keys(hrtf, "hrtf", ["available", "enabled", "status", "name"])
    need(isinstance(hrtf.get("available"), bool) and isinstance(hrtf.get("enabled"), bool), "hrtf flags")
    need(is_text_or_null(hrtf.get("status")) and is_text_or_null(hrtf.get("name")), "hrtf.status, hrtf.name")
    need(not hrtf.get("enabled") or hrtf.get("available"), "hrtf enabled without ALC_SOFT_HRTF")

    efx = report.get("efx", {})
    keys(efx, "efx", ["available", "version", "sends_per_source", "aux_send_count_known", "meters_per_unit",
                      "effects", "reverb_presets", "filters"])
    need(isinstance(efx.get("available"), bool), "efx.available")
    need(is_text_or_null(efx.get("version")), "efx.version")
    need(is_count(efx.get("sends_per_source")), "efx.sends_per_source")
    need(isinstance(efx.get("aux_send_count_known"), bool), "efx.aux_send_count_known")
    need(isinstance(efx.get("meters_per_unit"), (int, float)) and not isinstance(efx.get("meters_per_unit"), bool),
         "efx.meters_per_unit")
    effects = efx.get("effects", [])
    need(isinstance(effects, list) and len(effects) == 13, "efx.effects holds the 13 kinds")
    for number, effect in enumerate(effects):
        keys(effect, f"efx.effects[{number}]", ["index", "name", "driver", "attachable", "play_name",
                                                "library_settings", "parameters"])
        need(effect.get("index") == number, f"efx.effects[{number}].index")
        need(is_text(effect.get("name")), f"efx.effects[{number}].name")
        need(isinstance(effect.get("driver"), bool) and isinstance(effect.get("attachable"), bool),
             f"efx.effects[{number}] flags")
        need(is_text_or_null(effect.get("play_name")), f"efx.effects[{number}].play_name")
        need(not effect.get("attachable") or effect.get("play_name") is not None,
             f"efx.effects[{number}] is attachable but ostrel-play has no name for it")
        need(is_text(effect.get("play_name")), f"efx.effects[{number}] has no ostrel-play name")
        need(isinstance(effect.get("library_settings"), bool), f"efx.effects[{number}].library_settings")
        parameters = effect.get("parameters", [])
        need(isinstance(parameters, list) and parameters, f"efx.effects[{number}].parameters")
        for parameter in parameters if isinstance(parameters, list) else []:
            where = f"efx.effects[{number}] parameter {parameter.get('name')!r}"
            keys(parameter, where, ["number", "name", "type", "minimum", "maximum", "unit", "default"])
            need(is_count(parameter.get("number")) and parameter["number"] > 0, f"{where}: number")
            need(is_text(parameter.get("name")), f"{where}: name")
            need(parameter.get("type") in ("float", "integer", "vector"), f"{where}: type")
            need(is_text_or_null(parameter.get("unit")), f"{where}: unit")
            low, high, default = (parameter.get(k) for k in ("minimum", "maximum", "default"))
            numbers = all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in (low, high, default))
            need(numbers and low < high, f"{where}: a range")
            need(numbers and (parameter.get("type") == "vector" or low <= default <= high),
                 f"{where}: the default lies outside the range")
        need(len({p.get("number") for p in parameters}) == len(parameters),
             f"efx.effects[{number}]: a parameter number twice")
    presets = efx.get("reverb_presets", [])
    need(isinstance(presets, list) and len(presets) == 113 and len(set(presets)) == 113 and
         all(is_text(p) and p == p.lower() for p in presets), "efx.reverb_presets holds the 113 names")
    need("generic" in presets and "castle_smallroom" in presets, "efx.reverb_presets names the presets")
    filters = efx.get("filters", [])
    need(isinstance(filters, list) and len(filters) == 3, "efx.filters holds the 3 kinds")
    for number, entry in enumerate(filters):
        keys(entry, f"efx.filters[{number}]", ["kind", "name", "supported", "play_name"])
        need(entry.get("kind") == number and isinstance(entry.get("supported"), bool), f"efx.filters[{number}]")

    formats = report.get("sample_formats", [])
    need(isinstance(formats, list) and formats, "sample_formats")
    for entry in formats:
        keys(entry, "a sample format", ["name", "extension", "supported"])
        need(is_text(entry.get("name")) and entry["name"].startswith("AL_FORMAT_"), "sample format name")
        need(is_text_or_null(entry.get("extension")) and isinstance(entry.get("supported"), bool),
             "sample format extension, supported")
    supported = {entry.get("name") for entry in formats if entry.get("supported")}
    need("AL_FORMAT_MONO16" in supported and "AL_FORMAT_STEREO16" in supported, "the core 16-bit formats")

    kinds = report.get("file_kinds", [])
    need(isinstance(kinds, list) and [k.get("kind") for k in kinds] == list(range(8)), "file_kinds 0 to 7")
    for entry in kinds:
        keys(entry, "a file kind", ["kind", "name", "extensions", "supported"])
        need(is_text(entry.get("name")) and isinstance(entry.get("extensions"), list) and
             isinstance(entry.get("supported"), bool), f"file kind {entry.get('kind')}")
    need(all(entry.get("supported") for entry in kinds[:7]), "the built-in kinds are supported")

    sndfile = report.get("libsndfile", {})
    keys(sndfile, "libsndfile", ["loaded", "path", "version"])
    need(isinstance(sndfile.get("loaded"), bool), "libsndfile.loaded")
    if sndfile.get("loaded"):
        need(is_text(sndfile.get("path")) and os.path.isfile(sndfile["path"]), "libsndfile.path is a file")
        need(is_text_or_null(sndfile.get("version")), "libsndfile.version")
    else:
        need(sndfile.get("path") is None and sndfile.get("version") is None, "libsndfile without a path")
    need(sndfile.get("loaded") == (kinds[7].get("supported") if len(kinds) == 8 else None),
         "libsndfile.loaded agrees with file kind 7")

    # The library links all three; each is in the process, from a real file,
    # with the version text the library itself gives.
    decoders = report.get("decoding_libraries", {})
    keys(decoders, "decoding_libraries", ["vorbisfile", "libmad", "libopenmpt"])
    for name, entry in decoders.items() if isinstance(decoders, dict) else []:
        keys(entry, f"decoding_libraries.{name}", ["loaded", "path", "version"])
        need(entry.get("loaded") is True, f"decoding_libraries.{name}.loaded")
        need(is_text(entry.get("path")) and os.path.isfile(entry["path"]), f"decoding_libraries.{name}.path")
        need(is_text(entry.get("version")) and any(c.isdigit() for c in entry["version"]),
             f"decoding_libraries.{name}.version")

    if options.get("backend") is not None:
        need(openal.get("backend") == options["backend"],
             f"openal.backend is {openal.get('backend')!r}, not {options['backend']!r}")
    if options.get("device") is not None:
        need(device.get("opened") == options["device"],
             f"device.opened is {device.get('opened')!r}, not {options['device']!r}")
    need(bool(device.get("fallback")) == options.get("fallback", False), "device.fallback")
    if options.get("no-libsndfile"):
        need(sndfile.get("loaded") is False, "libsndfile is reported loaded")
    if options.get("capture-device"):
        need(len(device.get("captures", [])) > 0, "no capture device is listed")


def main(argv):
    path = argv[1]
    options = {}
    words = argv[2:]
    while words:
        word = words.pop(0)
        if word in ("--device", "--backend"):
            options[word[2:]] = words.pop(0)
        else:
            options[word[2:]] = True
    with open(path, encoding="utf-8") as text:
        try:
            report = json.load(text)
        except json.JSONDecodeError as error:
            print(f"not JSON: {error}", file=sys.stderr)
            return 1
    check(report, options)
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
