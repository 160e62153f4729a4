program MessageData;
{ An exception's text is data: '%' and a digit in it stay as they are in the error report. }
begin
  WriteLn('start');
  raise Exception.Create('GET /wiki/half%20life%3A%202 failed: %1 %s %d');
end.
