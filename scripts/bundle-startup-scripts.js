#!/usr/bin/env node
// Build step: joins the start-up script sources into one text, each script ended by a NUL
// byte, compresses it as one zlib stream and writes it as a C++ source the runtime embeds.
//
//   node bundle-startup-scripts.js --node-modules DIR --out FILE.cpp [--depfile FILE.d] SCRIPT...
//
// A SCRIPT that names a list file (".list") stands for one script: the files the list names,
// one a line relative to the list's folder, each followed by a newline, in the list's order.
// Blank lines and lines starting with '#' are skipped. The depfile names every file read, so
// the build runs again when any listed file or the list itself changes.
//
// A source may take an npm package in with the expression `__ostrelPackage("name")`: it is
// replaced by a function expression call that runs the package's CommonJS modules (relative
// requires only) in a private scope and answers the main module's exports, so nothing of
// the package leaks into the global object except what the source itself puts there.
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

function fail(message) {
    process.stderr.write('bundle-startup-scripts: ' + message + '\n');
    process.exit(1);
}

function parseArguments(argv) {
    const options = { nodeModules: null, out: null, depfile: null, scripts: [] };
    for (let i = 0; i < argv.length; ++i) {
        if (argv[i] === '--node-modules')
            options.nodeModules = argv[++i];
        else if (argv[i] === '--out')
            options.out = argv[++i];
        else if (argv[i] === '--depfile')
            options.depfile = argv[++i];
        else
            options.scripts.push(argv[i]);
    }
    if (!options.nodeModules || !options.out || options.scripts.length === 0)
        fail('usage: --node-modules DIR --out FILE.cpp SCRIPT...');
    return options;
}

function resolveModule(packageDir, fromId, request) {
    if (!request.startsWith('./') && !request.startsWith('../'))
        fail('only relative requires can be bundled: "' + request + '" in ' + fromId);
    let id = path.posix.normalize(path.posix.join(path.posix.dirname(fromId), request));
    if (!id.endsWith('.js'))
        id += '.js';
    if (id.startsWith('..'))
        fail('"' + request + '" leaves the package');
    if (!fs.existsSync(path.join(packageDir, id)))
        fail('missing module ' + id);
    return id;
}

function bundlePackage(nodeModules, name) {
    const packageDir = path.join(nodeModules, name);
    const manifestPath = path.join(packageDir, 'package.json');
    if (!fs.existsSync(manifestPath))
        fail('npm package ' + name + ' is not installed; run scripts/deps.sh (npm ci)');
    const manifest = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
    const mainId = path.posix.normalize(manifest.main || 'index.js').replace(/^\.\//, '');

    const modules = new Map();
    const pending = [mainId.endsWith('.js') ? mainId : mainId + '.js'];
    while (pending.length) {
        const id = pending.pop();
        if (modules.has(id))
            continue;
        const source = fs.readFileSync(path.join(packageDir, id), 'utf8');
        const deps = {};
        for (const match of source.matchAll(/\brequire\(\s*(['"])([^'"]+)\1\s*\)/g)) {
            deps[match[2]] = resolveModule(packageDir, id, match[2]);
            pending.push(deps[match[2]]);
        }
        modules.set(id, { source, deps });
    }

    let table = '';
    for (const [id, module] of [...modules].sort()) {
        table += JSON.stringify(id) + ': [function (module, exports, require) {\n' + module.source
            + '\n}, ' + JSON.stringify(module.deps) + '],\n';
    }
    return '(function () {\n'
        + '// ' + name + ' ' + manifest.version + ' (' + (manifest.license || 'see its package') + '), bundled from npm at build time.\n'
        + 'var modules = {\n' + table + '};\n'
        + 'var cache = {};\n'
        + 'function load(id) {\n'
        + '    if (cache[id]) return cache[id].exports;\n'
        + '    var module = cache[id] = { exports: {} };\n'
        + '    var entry = modules[id];\n'
        + '    entry[0].call(module.exports, module, module.exports, function (request) { return load(entry[1][request]); });\n'
        + '    return module.exports;\n'
        + '}\n'
        + 'return load(' + JSON.stringify(mainId) + ');\n'
        + '})()';
}

// The files a list names, in order. The test harness reads the same lists with the same rules.
function listedFiles(listFile) {
    const dir = path.dirname(listFile);
    const files = [];
    for (let line of fs.readFileSync(listFile, 'utf8').split('\n')) {
        if (line.endsWith('\r'))
            line = line.slice(0, -1);
        if (line === '' || line.startsWith('#'))
            continue;
        const file = path.join(dir, line);
        if (!fs.existsSync(file))
            fail(listFile + ' names ' + line + ', which does not exist');
        files.push(file);
    }
    if (files.length === 0)
        fail(listFile + ' names no file');
    return files;
}

function readSource(file, inputs) {
    inputs.push(file);
    if (!file.endsWith('.list'))
        return fs.readFileSync(file, 'utf8');
    return listedFiles(file).map((listed) => {
        inputs.push(listed);
        return fs.readFileSync(listed, 'utf8') + '\n';
    }).join('');
}

function expandScript(file, nodeModules, inputs) {
    const text = readSource(file, inputs);
    const expanded = text.replace(/__ostrelPackage\(\s*(['"])([^'"]+)\1\s*\)/g,
        (whole, quote, name) => bundlePackage(nodeModules, name));
    if (expanded.includes('\0'))
        fail(file + ' holds a NUL byte, which ends a script in the block');
    return expanded;
}

function cppSource(block, textSize, names) {
    const lines = [];
    for (let i = 0; i < block.length; i += 16) {
        const row = [];
        for (let j = i; j < Math.min(i + 16, block.length); ++j)
            row.push('0x' + block[j].toString(16).padStart(2, '0'));
        lines.push('    ' + row.join(', ') + ',');
    }
    return '// Generated by scripts/bundle-startup-scripts.js from ' + names.join(', ') + '; do not edit.\n'
        + '#include <cstddef>\n\n'
        + 'namespace ostrel::builtin_scripts {\n\n'
        + 'extern const unsigned char kBlock[];\n'
        + 'extern const std::size_t kBlockSize;\n'
        + 'extern const std::size_t kTextSize;\n\n'
        + 'const unsigned char kBlock[] = {\n' + lines.join('\n') + '\n};\n'
        + 'const std::size_t kBlockSize = ' + block.length + ';\n'
        + 'const std::size_t kTextSize = ' + textSize + ';\n\n'
        + '} // namespace ostrel::builtin_scripts\n';
}

const options = parseArguments(process.argv.slice(2));
const parts = [];
const inputs = [];
for (const file of options.scripts) {
    parts.push(Buffer.from(expandScript(file, options.nodeModules, inputs), 'utf8'));
    parts.push(Buffer.from([0]));
}
const text = Buffer.concat(parts);
const block = zlib.deflateSync(text, { level: 9 });
const output = cppSource(block, text.length, options.scripts.map((file) => path.basename(file)));
if (options.depfile) {
    const escape = (file) => path.resolve(file).replace(/ /g, '\\ ');
    fs.mkdirSync(path.dirname(options.depfile), { recursive: true });
    fs.writeFileSync(options.depfile, escape(options.out) + ': ' + inputs.map(escape).join(' \\\n  ') + '\n');
}
// Rewritten only when it changed, so an unchanged block does not rebuild the library.
if (!fs.existsSync(options.out) || fs.readFileSync(options.out, 'utf8') !== output) {
    fs.mkdirSync(path.dirname(options.out), { recursive: true });
    fs.writeFileSync(options.out, output);
}
