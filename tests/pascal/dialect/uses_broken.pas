program UsesBroken;
uses Broken;
begin
  WriteLn(Oops);
end.
