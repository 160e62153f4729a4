unit Broken;

function Oops: Integer;
begin
  Result := 'not a number';
end;

end.
