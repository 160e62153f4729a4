program UsesMissing;
uses Nowhere;
begin
end.
