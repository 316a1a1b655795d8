-- POST /send with a GET of the target's /hello; the target URL is the script's first argument.
-- With "plain" as the second, the reply is the target's own body (the floor's forwarder)
-- rather than the agent's record around it.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "../wrk-report.lua")

local request_bytes
local plain

function init(args)
  failures = 0
  plain = args[2] == "plain"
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
  local ok = plain and body == "hello" or (not plain and body:find('"body":"hello"', 1, true) ~= nil)
  count_failure(status == 200 and ok)
end
