-- The game: uses what the framework offers on the content the update flow left behind, then
-- quits after a few seconds of game time with a summary of what it did.
--
-- With the setting soak.minutes=N it does not quit: it puts the packaged content back, goes
-- through the update flow and the game again, and so on until N minutes of real time have
-- passed, with one "soak:" line per cycle; then it quits with code 0.
local Json = require('Basic/Json')
local Greeting = require('Basic/Greeting')

local assets = AssetService.instance
local owner = {}
local function freshStats()
    return { loaded = {}, bundles = {}, spawned = 0, reused = 0, ticks = 0, routines = 0, save = 'not written',
             sdk = 'no answer' }
end
local stats = freshStats()
local frames = 0
local soakMinutes = tonumber(Settings.GetString('soak.minutes', ''))
if soakMinutes and soakMinutes <= 0 then soakMinutes = nil end
local cycle = 0

local function log(text) Debug.Log('main: ' .. text) end

local function contentVersion()
    return string.format('%d.%d.%d.%d', assets.OsEnum, assets.ChanelEnum, assets.MainVersion, assets.SubVersion)
end

local function hasFeature(name)
    for _, f in ipairs(Greeting.features) do
        if f == name then return true end
    end
    return false
end

-- One after another, so that the log reads the same on every run.
local function loadAssets(done)
    local wanted = { { 'ui/main', 'Title' }, { 'ui/common', 'Palette' } }
    if hasFeature('events/spring') then wanted[#wanted + 1] = { 'events/spring', 'Banner' } end
    local function step(i)
        local w = wanted[i]
        if not w then return done() end
        AssetService.LoadAsset(w[1], w[2], function(asset)
            local text = asset.text:gsub('%s+$', '')
            stats.loaded[#stats.loaded + 1] = w[1] .. '/' .. w[2]
            stats.bundles[#stats.bundles + 1] = w[1]
            log('asset ' .. w[1] .. '/' .. w[2] .. ': ' .. text)
            step(i + 1)
        end)
    end
    step(1)
end

-- Coins from the template of the "templates" bundle: five spawned, three put back, three
-- spawned again, which the pool answers with the copies it kept.
local function spawnCoins()
    AssetService.LoadAsset('templates', 'Coin', function(template)
        stats.bundles[#stats.bundles + 1] = 'templates'
        local service = PoolService.instance
        service:CreatePool('Coins')
        local pool = service:GetPool('Coins')
        local seen, coins = {}, {}
        for i = 1, 5 do
            local coin = pool:Spawn(template, Vector3(i, 0, 0), Quaternion.identity)
            seen[coin] = true
            coins[i] = coin
            stats.spawned = stats.spawned + 1
        end
        log('pool: 5 coins spawned, ' .. pool.Count .. ' in play')
        ScheduleService.Time(owner, 1.0, false, function()
            for i = 1, 3 do pool:Despawn(coins[i]) end
            log('pool: 3 coins put back, ' .. pool.Count .. ' in play')
            for i = 1, 3 do
                local coin = pool:Spawn(template, Vector3(i, 1, 0), Quaternion.identity)
                if seen[coin] then stats.reused = stats.reused + 1 end
                stats.spawned = stats.spawned + 1
            end
            log('pool: 3 coins spawned again, ' .. stats.reused .. ' of them reused copies')
        end)
    end)
end

local function startTimers()
    ScheduleService.Loop(owner, 0.5, 6, false, false, function()
        stats.ticks = stats.ticks + 1
        if stats.ticks % 2 == 0 then log('timer: tick ' .. stats.ticks .. ' of 6') end
    end)
end

local function startRoutines()
    CoroutineService.Execute(function()
        for _ = 1, 3 do coroutine.yield(0.25) end
        stats.routines = stats.routines + 1
        log('routine: three quarter-second waits done')
    end)
    CoroutineService.WaitForFrames(10, function()
        stats.routines = stats.routines + 1
        log('routine: ten frames waited')
    end)
end

-- An encrypted data file in the persistent-data directory: written, read back, and counted
-- across runs.
local function saveFile()
    local before = FileUtils.GetData('demo.sav')
    local save = before ~= '' and Json.decode(before) or { runs = 0 }
    save.runs = save.runs + 1
    save.content = contentVersion()
    local text = Json.encode(save)
    FileUtils.SetData('demo.sav', text)
    local raw = FileUtils.UnGetData('demo.sav')
    local back = FileUtils.GetData('demo.sav')
    local hidden = raw:find('content', 1, true) == nil
    if back == text and hidden then
        stats.save = 'run ' .. save.runs
        log('data: demo.sav written encrypted (' .. #raw .. ' bytes, no plain text), read back: run ' .. save.runs)
    else
        stats.save = 'FAILED'
        Debug.LogError('main: data: demo.sav did not read back as written')
    end
end

-- The native bridge, answered on the desktop by the player's stub.
local function askDevice()
    local go = GameObject.Find('SDKPlatform')
    local sdk = go and not IsNull(go) and go:GetComponent('SDKPlatform')
    if not sdk then
        log('sdk: no SDKPlatform object')
        return
    end
    sdk.onIPhoneInfo = function(msg)
        local ok, info = pcall(Json.decode, msg)
        local fields = 0
        if ok and type(info) == 'table' then for _ in pairs(info) do fields = fields + 1 end end
        stats.sdk = 'answered'
        log('sdk: device information answered (' .. fields .. ' fields)')
    end
    sdk.callBridgeMgr('{"type":"getIPhoneInfo"}')
    sdk.callBridgeMgr('{"type":"ShowRewardVideo","data":"demo"}')
end

-- The end of one soak cycle: its line, the game's objects let go, then the packaged content
-- back and the update flow again (the cached module's functions), or the end of the run.
local function nextCycle()
    cycle = cycle + 1
    local flow = require('Basic/UpdateFlow')
    local ok = stats.save ~= 'FAILED' and stats.spawned == 8 and stats.ticks == 6 and stats.routines == 2
    Debug.Log(string.format('soak: cycle %d | %d files downloaded | content %s | game %s | %s',
        cycle, flow.last.downloaded, contentVersion(), ok and 'ok' or 'INCOMPLETE', flow.last.result))
    PoolService.instance:DestroyPool('Coins')
    local bundles = stats.bundles
    stats = freshStats()
    if Time.realtimeSinceStartupAsDouble >= soakMinutes * 60 then
        Debug.Log(string.format('soak: %d cycles in %.1f minutes', cycle, Time.realtimeSinceStartupAsDouble / 60))
        Application.Quit(0)
        return
    end
    flow.reset(bundles, flow.run)
end

local function quit()
    ScheduleService.Abort(owner)
    log(string.format('summary: content %s (%s) | assets %s | %d coins spawned, %d reused | %d timer ticks | ' ..
                      '%d routines | save %s | sdk %s',
        contentVersion(), Greeting.text, table.concat(stats.loaded, ', '), stats.spawned, stats.reused,
        stats.ticks, stats.routines, stats.save, stats.sdk))
    if soakMinutes then return nextCycle() end
    Application.Quit(0)
end

function Main()
    if cycle > 0 then
        -- The content may have changed since this script was loaded: the greeting is read anew.
        package.loaded['Basic/Greeting'] = nil
        Greeting = require('Basic/Greeting')
    end
    log('content ' .. contentVersion() .. ', ' .. Greeting.text)
    loadAssets(spawnCoins)
    startTimers()
    startRoutines()
    saveFile()
    askDevice()
    ScheduleService.Time(owner, 4.0, false, quit)
end

function OnUpdate() frames = frames + 1 end

function OnQuit() log('quit after ' .. frames .. ' frames of the game') end
