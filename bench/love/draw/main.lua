-- The peer of bench/RenderBench.cpp: the same scenes drawn by LÖVE, a fixed number of frames.
--   love bench/love/draw MODE [FRAMES]     MODE: moving | still | clear | layers
-- Prints "ms_per_frame N" (the median frame) and "drawcalls N" (of the last frame) on stdout.
-- Every frame ends with glFinish, as ours does, so a frame's time includes its rasterising.
local ffi = require("ffi")
ffi.cdef [[ void* SDL_GL_GetProcAddress(const char* proc); ]]
local glFinish = ffi.cast("void (*)(void)", ffi.C.SDL_GL_GetProcAddress("glFinish"))

local SPRITES = 10000
local W, H = 1280, 720

local function texture()
    local data = love.image.newImageData(32, 32)
    data:mapPixel(function(x, y)
        local on = ((math.floor(x / 8) + math.floor(y / 8)) % 2) == 0
        return on and 1 or 0.2, 0.6, on and 0.2 or 1, 1
    end)
    return love.graphics.newImage(data)
end

function love.run()
    local mode = arg[2] or "moving"
    local frames = tonumber(arg[3] or "300")
    love.window.setMode(W, H, {vsync = 0})
    local image = texture()
    local x, y, vx, vy = {}, {}, {}, {}
    local rng = love.math.newRandomGenerator(7)
    for i = 1, SPRITES do
        x[i], y[i] = rng:random() * (W - 32), rng:random() * (H - 32)
        vx[i], vy[i] = rng:random() * 200 - 100, rng:random() * 200 - 100
    end
    local draw = love.graphics.draw
    local frame = {
        moving = function(dt)
            for i = 1, SPRITES do
                local nx, ny = x[i] + vx[i] * dt, y[i] + vy[i] * dt
                if nx < 0 or nx > W - 32 then vx[i] = -vx[i] end
                if ny < 0 or ny > H - 32 then vy[i] = -vy[i] end
                x[i], y[i] = nx, ny
                draw(image, nx, ny)
            end
        end,
        still = function()
            for i = 1, SPRITES do draw(image, x[i], y[i]) end
        end,
        clear = function() end,
        layers = function(_, k)
            love.graphics.setColor(1, 1 - k, 1, 0.5)
            for _ = 1, 10 do draw(image, 0, 0, 0, W / 32, H / 32) end
            love.graphics.setColor(1, 1, 1, 1)
        end,
    }
    local step = frame[mode]
    if not step then error("unknown mode " .. mode) end

    local times = {}
    local drawcalls = 0
    local getTime = love.timer.getTime
    local dt = 1 / 60
    for f = 1, frames + 10 do
        local start = getTime()
        love.event.pump()
        for _ in love.event.poll() do end
        love.graphics.origin()
        -- The clear and the layers change colour a little every frame, as ours do.
        local k = (f % 10) / 100
        if mode == "clear" then love.graphics.clear(0.1, 0.12 + k, 0.2, 1) else love.graphics.clear(0.1, 0.12, 0.2, 1) end
        step(dt, k)
        drawcalls = love.graphics.getStats().drawcalls
        love.graphics.present()
        glFinish()
        if f > 10 then times[#times + 1] = (getTime() - start) * 1000 end
    end
    table.sort(times)
    print(string.format("ms_per_frame %.4f", times[math.floor(#times / 2) + 1]))
    print(string.format("drawcalls %d", drawcalls))
    io.stdout:flush()
    -- Straight out: the figures are written, and LÖVE's own shutdown has been seen to hang
    -- now and then on the offscreen driver.
    os.exit(0)
end
