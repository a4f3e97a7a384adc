-- The peer scene in LOVE: N discs moving and wrapping in a 1024 x 768 window, drawn every
-- frame; after a warm-up the mean work of a frame (update, draw and present, no sleep) is
-- printed in the runner's words and the program quits.
local count = tonumber(arg[#arg]) or 1000
local warmUp, measured = 60, 240
local movers, image = {}, nil
local frames, work = 0, 0

local function disc()
    local data = love.image.newImageData(32, 32)
    for y = 0, 31 do
        for x = 0, 31 do
            local dx, dy = x - 16, y - 16
            if dx * dx + dy * dy <= 15 * 15 then
                data:setPixel(x, y, dx < 0 and 1 or 0.25, 0.5, dy < 0 and 1 or 0.25, 1)
            end
        end
    end
    return love.graphics.newImage(data)
end

function love.load()
    love.window.setMode(1024, 768, {vsync = 0})
    image = disc()
    local seed = 12345
    local function nextRandom()
        seed = (seed * 1664525 + 1013904223) % 4294967296
        return math.floor(seed / 256)
    end
    for i = 0, count - 1 do
        local x = nextRandom() % 1024
        local y = nextRandom() % 768
        local id = 200000 + i
        local speed = 1 + id % 7
        local direction = math.rad(id % 360)
        movers[i + 1] = {x = x, y = y, hspeed = speed * math.cos(direction), vspeed = -speed * math.sin(direction)}
    end
end

local function step()
    for _, m in ipairs(movers) do
        m.x = m.x + m.hspeed
        m.y = m.y + m.vspeed
        if m.x < 0 then m.x = m.x + 1024 elseif m.x >= 1024 then m.x = m.x - 1024 end
        if m.y < 0 then m.y = m.y + 768 elseif m.y >= 768 then m.y = m.y - 768 end
    end
end

local function draw()
    love.graphics.clear(0x20 / 255, 0x20 / 255, 0x20 / 255)
    for _, m in ipairs(movers) do love.graphics.draw(image, m.x, m.y, 0, 1, 1, 16, 16) end
end

function love.run()
    love.load()
    return function()
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return 0 end
        end
        local start = love.timer.getTime()
        step()
        love.graphics.origin()
        draw()
        love.graphics.present()
        frames = frames + 1
        if frames > warmUp then work = work + (love.timer.getTime() - start) end
        if frames == warmUp + measured then
            print(string.format("frame work: %.1f us over %d frames", work / measured * 1e6, measured))
            io.stdout:flush()
            return 0
        end
    end
end
