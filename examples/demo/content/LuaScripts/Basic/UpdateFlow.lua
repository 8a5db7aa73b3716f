-- The update flow: asks the content server for its version, and when it is newer than the
-- installed content, downloads what is missing as one batch, extracts the extras archive,
-- records the new version and starts the main script on the new content.
--
-- Crash safety comes from the order of the steps: every file reaches its real name only once
-- complete (downloads through ".temp", extraction through ".part"), and the version record is
-- written last, so a run killed anywhere boots the old content and redoes what is missing.
-- Content whose main script failed to start here (the asset service went back to the version
-- before it) is not installed again until the server offers another version.
--
-- A spoilt answer to version.json or filelist.json is asked for again, up to three times a
-- second of game time apart, before the flow gives up and starts the installed content.
--
-- For tests, the setting update.haltBeforeCheck=1 makes the flow stop once a batch has arrived,
-- before it checks the files' MD5s, so that a run can be killed at exactly that point.
--
-- The module runs the flow once when it is loaded; it also returns it as functions (run, and
-- reset, which puts the packaged content back), so that a long-running game can go through it
-- again. `last` tells how the latest run went.
local Json = require('Basic/Json')

local M = { last = { downloaded = 0, result = '' } }

Settings.Init()
local server = Settings.GetString('UpdateServer', '')
if server ~= '' and server:sub(-1) ~= '/' then server = server .. '/' end

local assets = AssetService.instance
local bundleDir = Platform.runtimeAssetBundlePath
if bundleDir:sub(-1) ~= '/' then bundleDir = bundleDir .. '/' end
local downloadDir = Application.persistentDataPath .. '/downloads/'
local extrasDir = Application.persistentDataPath .. '/extras'

local haltBeforeCheck = Settings.GetString('update.haltBeforeCheck', '') ~= ''
local attempts, pause = 3, 1.0

local function log(text) Debug.Log('update: ' .. text) end
local function warn(text) Debug.LogWarning('update: ' .. text) end

local function installedVersion()
    return string.format('%d.%d.%d.%d', assets.OsEnum, assets.ChanelEnum, assets.MainVersion, assets.SubVersion)
end

local function parseVersion(text)
    local os, channel, main, sub = tostring(text):match('^(%d+)%.(%d+)%.(%d+)%.(%d+)$')
    if not os then return nil end
    return { os = tonumber(os), channel = tonumber(channel), main = tonumber(main), sub = tonumber(sub), text = text }
end

local function newer(remote)
    if remote.main ~= assets.MainVersion then return remote.main > assets.MainVersion end
    return remote.sub > assets.SubVersion
end

local function startMain(why)
    M.last.result = why
    log(why)
    LuaManager.StartMain()
end

-- The server's answer through the HTTP envelope; nil and the error code when it failed.
local function decodeAnswer(text)
    local ok, answer = pcall(Json.decode, text)
    if not ok then return nil, answer end
    if type(answer) ~= 'table' then return nil, 'not an object' end
    if answer.error then return nil, 'error ' .. tostring(answer.error) end
    return answer
end

local function progressBar(done, total)
    local width = 20
    local filled = total > 0 and math.floor(width * done / total + 0.5) or width
    return '[' .. string.rep('#', filled) .. string.rep('.', width - filled) .. ']'
end

-- Names from the server become parts of URLs and paths: only plain ones are taken, so that a
-- damaged answer shows here and not as a file that can never be fetched.
local function plainName(s) return type(s) == 'string' and s:match('^[%w_%-][%w_%-%.]*$') ~= nil end
local function bundleName(s) return type(s) == 'string' and s:match('^[%w_%-][%w_%-%./]*$') ~= nil end
local function md5Text(s) return type(s) == 'string' and #s == 32 and s:match('^%x+$') ~= nil end

-- Nil when every entry of the file list is well formed, else what is wrong.
local function damagedList(list)
    if type(list.modules) ~= 'table' then return 'no modules' end
    for _, module in ipairs(list.modules) do
        if type(module) ~= 'table' or not bundleName(module.name) then return 'a module without a proper name' end
        local file = type(module.files) == 'table' and module.files[1]
        if file and (type(file) ~= 'table' or not plainName(file.path) or not md5Text(file.md5)) then
            return 'a bad file entry in ' .. module.name
        end
    end
    return nil
end

local function kib(bytes) return string.format('%.1f KiB', bytes / 1024) end

-- Asks for `url` until `take` accepts the answer (it returns the value, or nil and what is
-- wrong), at most `attempts` times with `pause` seconds of game time between; then `done` with
-- the value, or `failed` with what was wrong with the last answer.
local function fetch(what, url, take, done, failed)
    local function ask(n)
        HttpService.Get(url, function(text)
            local value, err = take(text)
            if value then return done(value) end
            if n >= attempts then return failed(err) end
            warn(string.format('%s (%s, attempt %d of %d); asking again in %g s', err, what, n, attempts, pause))
            ScheduleService.Time(M, pause, false, function() ask(n + 1) end)
        end)
    end
    ask(1)
end

-- The download service checks each file against its MD5 before the file takes its real name,
-- where it takes MD5s; where it does not, the check after the batch is the only one.
local md5sTaken = nil  -- unknown until the first batch
local function startBatch(urls, paths, batch, md5s)
    if md5sTaken ~= false then
        local ok, err = pcall(DownloadService.Start, urls, paths, nil, batch, md5s)
        if ok then
            md5sTaken = true
            return
        end
        if md5sTaken ~= nil or not tostring(err):find("no overload of 'Start'", 1, true) then error(err, 0) end
        md5sTaken = false
        log('the download service takes no MD5s; the files are checked once they have arrived')
    end
    DownloadService.Start(urls, paths, nil, batch)
end

-- The MD5 of the whole file ("" when there is none): the file utility digests the tail it is
-- given, so give it all.
local function md5Of(path) return FileUtils.GetMD5HashFromFile(path, 0x7fffffff) end

local finishInstall

-- One batch for every missing file; each reaches its real name only when complete. Then every
-- file is checked against the MD5 the server lists; a file that does not match is removed and
-- fetched again (at most three rounds).
local function download(files, round, done)
    if #files == 0 then return done() end
    local urls, paths, md5s = {}, {}, {}
    for i, f in ipairs(files) do
        urls[i] = server .. f.path
        paths[i] = f.save
        md5s[i] = f.md5
    end
    local batch = 'update-' .. round
    local count, shownCount = 0, -1
    local onCount, onBytes
    onCount = function(name, total, downloaded)
        if name == batch then count = downloaded end
    end
    onBytes = function(name, total, downloaded)
        -- One line per finished file: the bytes on disk then are those of the finished files.
        if name ~= batch or count == shownCount or count == 0 then return end
        shownCount = count
        log(string.format('%s %d/%d files, %s', progressBar(count, #files), count, #files, kib(downloaded)))
        if count < #files then return end
        DownloadService.onBatchCount:Remove(onCount)
        DownloadService.onBatchBytes:Remove(onBytes)
        if haltBeforeCheck then
            return log('halting before the MD5 check of ' .. #files .. (#files == 1 and ' file' or ' files') ..
                       ' (update.haltBeforeCheck)')
        end
        local again = {}
        for _, f in ipairs(files) do
            local md5 = md5Of(f.save)
            if md5 ~= f.md5 then
                warn(f.path .. ' arrived with MD5 ' .. md5 .. ', not ' .. f.md5 .. '; fetching it again')
                FileUtils.SafelyDeleteFile(f.save)
                again[#again + 1] = f
            end
        end
        if #again == 0 then return done() end
        if round >= 3 then
            return startMain('giving up after three rounds; starting with content ' .. installedVersion())
        end
        download(again, round + 1, done)
    end
    DownloadService.onBatchCount:Add(onCount)
    DownloadService.onBatchBytes:Add(onBytes)
    M.last.downloaded = M.last.downloaded + #files
    log('downloading ' .. #files .. (#files == 1 and ' file' or ' files'))
    startBatch(urls, paths, batch, md5s)
end

local function extract(archive, done)
    if not archive then return done() end
    local shown = -1
    ZipService.Instance:StartUnZip(archive.save, extrasDir, function(current, total)
        if current == shown then return end
        shown = current
        if current == 0 and total > 0 then return end
        log(string.format('extracting %s %s %d/%d entries', archive.path, progressBar(current, total), current, total))
        if current == total then done() end
    end)
end

finishInstall = function(remote, archive)
    extract(archive, function()
        -- Last: from here on the new content counts.
        FileUtils.WriteText(remote.text, bundleDir .. 'Version.txt')
        log('installed content ' .. remote.text)
        -- The loaded manifest bundle is the old version's: close it so that the manifest of the
        -- version now current is read from its file.
        AssetService.UnloadAssetBundle('Bundles', false)
        assets:Restart()
        AssetService.LoadManifest('Bundles', function()
            startMain('content ' .. installedVersion() .. ' is ready; starting the game')
        end)
    end)
end

-- The file list, or nil and what is wrong with the answer.
local function takeFileList(text)
    local list, err = decodeAnswer(text)
    if list then err = damagedList(list) end
    if err then return nil, 'no file list from the server (' .. err .. ')' end
    return list
end

local function onFileList(remote, info, list)
    local names, hashes, manifest = {}, {}, nil
    for _, module in ipairs(list.modules or {}) do
        local file = module.files and module.files[1]
        if file then
            if module.name == 'Bundles' then
                manifest = file
            else
                names[#names + 1] = module.name
                hashes[#hashes + 1] = file.md5
            end
        end
    end
    log(string.format('the file list of %s names %d bundles; checking which are here', list.version or '?', #names))
    AssetService.VerifyBundles(names, hashes, nil, function(missing)
        local byName = {}
        for i, name in ipairs(names) do byName[name] = hashes[i] end
        local files = {}
        for _, name in ipairs(missing) do
            local hash = byName[name]
            files[#files + 1] = { path = hash, md5 = hash, save = bundleDir .. hash }
            log('needs ' .. name .. ' (' .. hash .. ')')
        end
        -- The manifest bundle is the marker of the new version: fetched with the rest, it only
        -- counts once the version record names its version.
        if manifest and md5Of(bundleDir .. manifest.path) ~= manifest.md5 then
            files[#files + 1] = { path = manifest.path, md5 = manifest.md5, save = bundleDir .. manifest.path }
        end
        local archive = nil
        if info.archive then
            archive = { path = info.archive.path, md5 = info.archive.md5, save = downloadDir .. info.archive.path }
            if md5Of(archive.save) ~= archive.md5 then files[#files + 1] = archive end
        end
        log(#missing .. ' of ' .. #names .. ' bundles to fetch')
        -- Partial files of an interrupted run are continued, not started over.
        DownloadService.breakPointResume = true
        download(files, 1, function() finishInstall(remote, archive) end)
    end)
end

-- The server's version answer and the version it names, or nil and what is wrong with it.
local function takeVersion(text)
    local info, err = decodeAnswer(text)
    if not info then return nil, 'no answer from the server (' .. err .. ')' end
    if info.filelist ~= nil and not plainName(info.filelist) or
       info.archive ~= nil and (type(info.archive) ~= 'table' or not plainName(info.archive.path) or
                                not md5Text(info.archive.md5)) then
        return nil, 'a damaged answer from the server'
    end
    local remote = parseVersion(info.version)
    if not remote then return nil, 'the server names no version' end
    return { info = info, remote = remote }
end

local function giveUp(why) startMain(why .. '; starting with content ' .. installedVersion()) end

local function onVersion(answer)
    local info, remote = answer.info, answer.remote
    if remote.channel ~= assets.ChanelEnum or not newer(remote) then
        return startMain('content ' .. installedVersion() .. ' is current (the server has ' .. remote.text ..
                         '); nothing to download')
    end
    if AssetService.IsVersionRejected(remote.text) then
        return startMain('content ' .. remote.text .. ' did not start here before; it is not installed again ' ..
                         'until the server offers another version; starting with content ' .. installedVersion())
    end
    log('the server has content ' .. remote.text .. ', installed is ' .. installedVersion())
    local listName = info.filelist or 'filelist.json'
    fetch(listName, server .. listName, takeFileList,
          function(list) onFileList(remote, info, list) end, giveUp)
end

-- Asks the server and updates when it has newer content; then starts the main script.
function M.run()
    M.last = { downloaded = 0, result = '' }
    if server == '' then
        -- Not from inside the script bundle's own continuation: the main script reopens it.
        CoroutineService.WaitForNextFrame(function()
            startMain('no UpdateServer setting; starting with content ' .. installedVersion())
        end)
    else
        log('content ' .. installedVersion() .. ' installed; asking ' .. server .. ' for its version')
        fetch('version.json', server .. 'version.json', takeVersion, onVersion, giveUp)
    end
end

-- Back to the packaged content: the assets the game holds are let go and the bundles it used
-- (names in `bundles`) closed now, not after their grace period, so that none of them comes
-- back from memory on other content; the downloaded files, the archive, its extracted files
-- and the version record are removed, and the asset service reads the version and the manifest
-- afresh, as after an update. Then `done`.
function M.reset(bundles, done)
    AssetService.ClearAllAssets(function()
        for _, name in ipairs(bundles) do AssetService.UnloadAssetBundle(name, false) end
        AssetService.UnloadAssetBundle('Bundles', false)
        FileUtils.ResetDirectory(bundleDir)
        FileUtils.SafelyDeleteDir(downloadDir, true)
        FileUtils.SafelyDeleteDir(extrasDir, true)
        -- Without a version record the service writes the package's and runs on it.
        assets:Restart()
        AssetService.LoadManifest('Bundles', done)
    end)
end

M.run()
return M
