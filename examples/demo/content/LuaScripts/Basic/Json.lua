-- A small JSON reader and writer for the answers of the content server and the save file.
-- Objects become tables with string keys, arrays tables with keys 1..n, null becomes nil.
local Json = {}

local function fail(text, pos, what)
    error(string.format("json: %s at character %d of %q", what, pos, text:sub(1, 60)), 0)
end

local escapes = { ['"'] = '"', ['\\'] = '\\', ['/'] = '/', b = '\b', f = '\f', n = '\n', r = '\r', t = '\t' }

local function skip(text, pos)
    return text:find('[^ \t\r\n]', pos) or #text + 1
end

local parseValue

local function parseString(text, pos)
    local out, i = {}, pos + 1
    while true do
        local c = text:sub(i, i)
        if c == '' then fail(text, pos, 'unterminated string') end
        if c == '"' then return table.concat(out), i + 1 end
        if c == '\\' then
            local e = text:sub(i + 1, i + 1)
            if e == 'u' then
                local code = tonumber(text:sub(i + 2, i + 5), 16)
                if not code then fail(text, i, 'bad \\u escape') end
                out[#out + 1] = utf8.char(code)
                i = i + 6
            elseif escapes[e] then
                out[#out + 1] = escapes[e]
                i = i + 2
            else
                fail(text, i, 'bad escape')
            end
        else
            out[#out + 1] = c
            i = i + 1
        end
    end
end

local function parseNumber(text, pos)
    local s, e = text:find('^-?%d+%.?%d*[eE]?[-+]?%d*', pos)
    if not s then fail(text, pos, 'bad number') end
    return tonumber(text:sub(s, e)), e + 1
end

local function parseArray(text, pos)
    local out = {}
    pos = skip(text, pos + 1)
    if text:sub(pos, pos) == ']' then return out, pos + 1 end
    while true do
        local v
        v, pos = parseValue(text, pos)
        out[#out + 1] = v
        pos = skip(text, pos)
        local c = text:sub(pos, pos)
        if c == ']' then return out, pos + 1 end
        if c ~= ',' then fail(text, pos, "',' or ']' expected") end
        pos = skip(text, pos + 1)
    end
end

local function parseObject(text, pos)
    local out = {}
    pos = skip(text, pos + 1)
    if text:sub(pos, pos) == '}' then return out, pos + 1 end
    while true do
        if text:sub(pos, pos) ~= '"' then
            -- The server's envelope may leave a trailing comma before '}'.
            if text:sub(pos, pos) == '}' then return out, pos + 1 end
            fail(text, pos, 'key expected')
        end
        local key
        key, pos = parseString(text, pos)
        pos = skip(text, pos)
        if text:sub(pos, pos) ~= ':' then fail(text, pos, "':' expected") end
        local v
        v, pos = parseValue(text, skip(text, pos + 1))
        out[key] = v
        pos = skip(text, pos)
        local c = text:sub(pos, pos)
        if c == '}' then return out, pos + 1 end
        if c ~= ',' then fail(text, pos, "',' or '}' expected") end
        pos = skip(text, pos + 1)
    end
end

parseValue = function(text, pos)
    pos = skip(text, pos)
    local c = text:sub(pos, pos)
    if c == '{' then return parseObject(text, pos) end
    if c == '[' then return parseArray(text, pos) end
    if c == '"' then return parseString(text, pos) end
    if c == '-' or c:match('%d') then return parseNumber(text, pos) end
    if text:sub(pos, pos + 3) == 'true' then return true, pos + 4 end
    if text:sub(pos, pos + 4) == 'false' then return false, pos + 5 end
    if text:sub(pos, pos + 3) == 'null' then return nil, pos + 4 end
    fail(text, pos, 'value expected')
end

-- The value of a JSON text; raises an error naming the position for text that is not JSON.
function Json.decode(text)
    local value, pos = parseValue(text, 1)
    pos = skip(text, pos)
    if pos <= #text then fail(text, pos, 'text after the value') end
    return value
end

local function encodeString(s)
    return '"' .. s:gsub('[%c"\\]', function(c)
        local named = { ['"'] = '\\"', ['\\'] = '\\\\', ['\n'] = '\\n', ['\r'] = '\\r', ['\t'] = '\\t' }
        return named[c] or string.format('\\u%04x', c:byte())
    end) .. '"'
end

-- JSON text of a value: tables with keys 1..n as arrays, others as objects with sorted keys
-- (so the same table always gives the same text).
function Json.encode(v)
    local t = type(v)
    if t == 'nil' then return 'null' end
    if t == 'boolean' then return tostring(v) end
    if t == 'number' then
        if math.type(v) == 'integer' then return tostring(v) end
        return string.format('%.14g', v)
    end
    if t == 'string' then return encodeString(v) end
    if t ~= 'table' then error('json: cannot encode a ' .. t, 2) end
    if #v > 0 or next(v) == nil then
        local parts = {}
        for i = 1, #v do parts[i] = Json.encode(v[i]) end
        return '[' .. table.concat(parts, ',') .. ']'
    end
    local keys = {}
    for k in pairs(v) do keys[#keys + 1] = tostring(k) end
    table.sort(keys)
    local parts = {}
    for i, k in ipairs(keys) do parts[i] = encodeString(k) .. ':' .. Json.encode(v[k]) end
    return '{' .. table.concat(parts, ',') .. '}'
end

return Json
