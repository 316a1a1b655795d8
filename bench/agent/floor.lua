-- POST the same /send record to the floor, which forwards one fresh GET of /hello per request.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "../wrk-report.lua")

local request_bytes

function init(args)
  failures = 0
  local body = '{"method":"GET","url":"' .. args[1] .. '","body":{"mode":"none"}}'
  request_bytes = wrk.format("POST", "/send", {
    ["Origin"] = "http://localhost:4200",
    ["X-Velmora-Agent"] = "1",
    ["Content-Type"] = "application/json",
  }, body)
end

function request()
  return request_bytes
end

function response(status, headers, body)
  count_failure(status == 200 and body == "hello")
end
